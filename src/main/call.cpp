/*
 * Builds the texts of a call's rejections. error_text unquotes a rejected answer's text, and
 * lookup_arg fetches one payload key. A bytes payload or a missing required key is rejected with
 * the same "invalid args" text that decode_keys gives a key that does not decode.
 */
#include "main/call.hpp"

namespace hl {

std::string Answer::error_text() const {
    if (ok) return json;
    // A rejection stores its text as a quoted JSON string, so parsing gives it back unquoted; text
    // that is not a JSON string is returned as stored.
    auto v = json::parse(json);
    return v && v->is_string() ? v->as_string() : json;
}

}  // namespace hl

namespace hl::call_detail {

Err<std::string> reject_arg(const Call& call, std::string_view key, std::string_view message) {
    return Err{"invalid args `" + std::string(key) + "` for command `" + std::string(call.name) + "`: " +
               std::string(message)};
}

Result<const json::Value*> lookup_arg(const Call& call, std::string_view key, bool optional_key) {
    const std::string name(call.name);
    if (std::holds_alternative<RawBytes>(call.payload))
        return reject_arg(call, key,
                          "command " + name + " expected a value for key " + std::string(key) +
                              " but the IPC call used a bytes payload");
    const json::Value* v = std::get<json::Value>(call.payload).find(key);
    // A null pointer here means the key is absent; for an optional key it is passed on as null.
    if (!v && !optional_key)
        return reject_arg(call, key, "command " + name + " missing required key " + std::string(key));
    return v;
}

}  // namespace hl::call_detail
