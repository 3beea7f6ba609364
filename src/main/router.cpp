/*
 * Decides where each invoke message from the page goes, and builds the reply texts. A single
 * message is size-checked, read into an envelope, and then judged by the permission table for the
 * window's label. The table's answer selects a Refused answer, a WindowCall for a granted window
 * command, or a WorkerCall, whose command may be null. A batch is one JSON array of message texts;
 * each text is routed on its own, so one bad element refuses only its own call.
 */
#include "main/router.hpp"

#include "main/dispatch.hpp"

#include "config/limits.hpp"

#include <cstdint>
#include <string>

#include <utility>

namespace hl {

Route route_invoke(std::optional<Envelope> message, const config::PermissionTable& permissions,
                   std::string_view window_label) {
    if (!message) return Refused{Answer::reject(kInvalidEnvelope)};
    const Command* command = find_command(message->cmd);
    // Refused gives not_allowed. Allowed needs a window command, else not_found. Unknown falls
    // through to a worker call even when the name has no command.
    switch (permissions.decide(message->cmd, window_label)) {
        case config::Decision::Refused:
            return Refused{not_allowed(message->cmd)};
        case config::Decision::Allowed:
            if (!command || !command->needs_window()) return Refused{not_found(message->cmd)};
            return WindowCall{command->window, std::move(*message)};
        case config::Decision::Unknown:
            break;
    }
    return WorkerCall{command, std::move(*message)};
}

std::string message_too_large_text(std::uint64_t max_bytes) {
    return "invoke message too large: over " + std::to_string(max_bytes) + " bytes";
}

Route route_message(std::string_view text, const config::PermissionTable& permissions,
                    std::string_view window_label, std::uint64_t max_bytes) {
    // The size check comes first, so an oversized text is never parsed.
    if (text.size() > max_bytes) return Refused{Answer::reject(message_too_large_text(max_bytes))};
    auto envelope = read_invoke_message(text);
    if (!envelope) return Refused{Answer::reject(envelope.error())};
    return route_invoke(envelope.release_value(), permissions, window_label);
}

Result<std::vector<Route>> route_batch(std::string_view text, const config::PermissionTable& permissions,
                                       std::string_view window_label, std::uint64_t max_bytes) {
    // The limit applies to the whole batch text here, and again to each element in route_message.
    if (text.size() > max_bytes) return Err{message_too_large_text(max_bytes)};
    json::ParseError error;
    auto parsed = json::parse(text, &error);
    if (!parsed) {
        // Only a parse error that sets too_many_values adds its message to the refusal.
        if (error.too_many_values) return Err{std::string(kInvalidEnvelope) + ": " + error.message};
        return Err{std::string(kInvalidEnvelope)};
    }
    // A non-array, an empty array or more than 256 elements refuses the whole batch, so every
    // accepted batch yields one route per element.
    if (!parsed->is_array() || parsed->as_array().empty() || parsed->as_array().size() > kMaxBatchCalls)
        return Err{std::string(kInvalidEnvelope)};
    std::vector<Route> routes;
    routes.reserve(parsed->as_array().size());
    for (const json::Value& message : parsed->as_array()) {
        // An element that is no string refuses only its own call; the rest are still routed in
        // order.
        if (message.is_string())
            routes.push_back(route_message(message.as_string(), permissions, window_label, max_bytes));
        else
            routes.push_back(Refused{Answer::reject(kInvalidEnvelope)});
    }
    return routes;
}

std::string batch_reply_json(const std::vector<std::string>& replies) {
    std::string s = "[";
    for (size_t i = 0; i < replies.size(); ++i) {
        if (i) s += ",";
        // Each reply is embedded as a JSON string, not as a value, so the reader parses each
        // element's text again.
        s += json::quote(replies[i]);
    }
    return s + "]";
}

std::string reply_json(const Answer& answer) {
    // answer.json is inserted verbatim and must already be valid JSON text.
    std::string s = answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
    s += answer.json;
    s += "}";
    return s;
}

}  // namespace hl
