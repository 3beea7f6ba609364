// One call of a command as its body sees it: the name, the payload and the
// application, the answer, and decoding of the call's arguments.
#pragma once

#include "model/app_handle.hpp"
#include "model/fields.hpp"
#include "model/json.hpp"
#include "model/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace hl {

// What the page passed: a JSON value, or raw bytes.
struct RawBytes {
    std::string bytes;
};
using Payload = std::variant<json::Value, RawBytes>;

struct Call {
    std::string_view name;
    const Payload& payload;
    const AppHandle& app;
};

// The answer to one call: resolved with a value's JSON text, or rejected with
// an error text (carried as a JSON string).
struct Answer {
    bool ok = true;
    std::string json;  // the value's JSON text when ok, the error text quoted otherwise

    Answer() = default;
    Answer(bool resolved, std::string text) : ok(resolved), json(std::move(text)) {}
    // An error as a rejection: TRY in a body answers with the failed step's text.
    Answer(Err<std::string> e) : Answer(reject(e.error)) {}

    static Answer resolve(std::string json_text) { return {true, std::move(json_text)}; }
    static Answer reject(std::string_view error_text) { return {false, json::quote(error_text)}; }
    static Answer string(std::string_view s) { return {true, json::quote(s)}; }

    // The error text as the body wrote it (unquoted); the JSON text when ok.
    std::string error_text() const;
};

namespace bridge_detail {
// The argument's value (null when an optional key is absent), or the rejection.
Result<const json::Value*> lookup_arg(const Call& call, std::string_view key, bool optional_key);
// "invalid args `{key}` for command `{name}`: {message}".
Err<std::string> reject_arg(const Call& call, std::string_view key, std::string_view message);
}  // namespace bridge_detail

// Decodes the required argument `key` of the call; a failure is the full rejection text.
template <class T>
Result<T> decode_arg(const Call& call, std::string_view key) {
    const json::Value* v = TRY(bridge_detail::lookup_arg(call, key, false));
    auto decoded = decode::decode_value<T>(*v);
    if (!decoded) return bridge_detail::reject_arg(call, key, decoded.error());
    return decoded;
}

// Decodes an argument that may be absent or null (then nullopt).
template <class T>
Result<std::optional<T>> decode_optional_arg(const Call& call, std::string_view key) {
    const json::Value* v = TRY(bridge_detail::lookup_arg(call, key, true));
    if (!v || v->is_null()) return std::optional<T>();
    auto decoded = decode::decode_value<T>(*v);
    if (!decoded) return bridge_detail::reject_arg(call, key, decoded.error());
    return std::optional<T>(decoded.release_value());
}

}  // namespace hl
