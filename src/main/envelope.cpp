/*
 * Turns an invoke message into an Envelope. The message must be an object whose "cmd" is a string,
 * and its "payload" member, when present, is moved out.
 */
#include "main/envelope.hpp"

#include <utility>

namespace hl {

std::optional<Envelope> read_envelope(json::Value message) {
    if (!message.is_object()) return std::nullopt;
    const json::Value* cmd = message.find("cmd");
    if (!cmd || !cmd->is_string()) return std::nullopt;
    // The payload defaults to an empty object, and a present "payload", even null, replaces it.
    Envelope e{cmd->as_string(), json::Value(json::Object{})};
    auto& members = message.as_object();
    if (auto found = members.find("payload"); found != members.end()) e.payload = std::move(found->second);
    return e;
}

std::optional<Envelope> parse_envelope(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    return read_envelope(std::move(*parsed));
}

Result<Envelope> read_invoke_message(std::string_view text) {
    json::ParseError error;
    auto parsed = json::parse(text, &error);
    if (!parsed) {
        // Only a count of values over the reader's bound adds the reader's message; every other
        // parse failure gives the bare text.
        if (error.too_many_values) return Err{std::string(kInvalidEnvelope) + ": " + error.message};
        return Err{std::string(kInvalidEnvelope)};
    }
    auto envelope = read_envelope(std::move(*parsed));
    if (!envelope) return Err{std::string(kInvalidEnvelope)};
    return std::move(*envelope);
}

}  // namespace hl
