// One call of a command as its body sees it: the name, the payload and the
// application, the answer, and decoding of the call's arguments.
#pragma once

#include "model/app_handle.hpp"
#include "model/decode.hpp"
#include "model/json.hpp"
#include "model/result.hpp"

#include <optional>
#include <stdexcept>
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
    Answer(bool ok, std::string json) : ok(ok), json(std::move(json)) {}
    // An error as a rejection: TRY in a body answers with the failed step's text.
    Answer(Err<std::string> e) : Answer(reject(e.error)) {}

    static Answer resolve(std::string json_text) { return {true, std::move(json_text)}; }
    static Answer reject(std::string_view error_text) { return {false, json::quote(error_text)}; }
    static Answer string(std::string_view s) { return {true, json::quote(s)}; }

    // The error text as the body wrote it (unquoted); the JSON text when ok.
    std::string error_text() const;
};

// Rejection raised while decoding an argument; what() is the full rejection text.
struct ArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace bridge_detail {
const json::Value* lookup_arg(const Call& call, std::string_view key, bool optional_key);
[[noreturn]] void reject_arg(const Call& call, std::string_view key, std::string_view message);
}  // namespace bridge_detail

// Decodes the required argument `key` of the call.
template <class T>
T decode_arg(const Call& call, std::string_view key) {
    const json::Value* v = bridge_detail::lookup_arg(call, key, false);
    try {
        return decode::decode_value<T>(*v);
    } catch (const decode::DecodeError& e) {
        bridge_detail::reject_arg(call, key, e.what());
    }
}

// Decodes an argument that may be absent or null (then nullopt).
template <class T>
std::optional<T> decode_optional_arg(const Call& call, std::string_view key) {
    const json::Value* v = bridge_detail::lookup_arg(call, key, true);
    if (!v || v->is_null()) return std::nullopt;
    try {
        return decode::decode_value<T>(*v);
    } catch (const decode::DecodeError& e) {
        bridge_detail::reject_arg(call, key, e.what());
    }
}

}  // namespace hl
