// One call of a command: the name, the payload and the application, the
// answer, and decoding of the payload's keys.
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

    static Answer resolve(std::string json_text) { return {true, std::move(json_text)}; }
    static Answer reject(std::string_view error_text) { return {false, json::quote(error_text)}; }

    // The error text as the body wrote it (unquoted); the JSON text when ok.
    std::string error_text() const;
};

namespace call_detail {
// The argument's value (null when an optional key is absent), or the rejection.
Result<const json::Value*> lookup_arg(const Call& call, std::string_view key, bool optional_key);
// "invalid args `{key}` for command `{name}`: {message}".
Err<std::string> reject_arg(const Call& call, std::string_view key, std::string_view message);
}  // namespace call_detail

// A command's payload keys as one record: each field is one key of the
// payload, looked up by its first key and decoded in table order.
//
//   struct RankKeys {
//       std::vector<RecordItem> records;
//       CaseItem caseItem;
//       std::optional<RankOpts> opts;  // absent or null: none
//       static const Fields<RankKeys>& fields();
//   };
//
// The first key that is missing or does not decode rejects the call with
// "invalid args `{key}` for command `{name}`: {message}", and no later key is
// read. A record without fields reads nothing, so any payload (raw bytes
// included) is taken.
template <HasFields K>
Result<K> decode_keys(const Call& call) {
    K keys{};
    for (const auto& f : K::fields()) {
        const std::string_view key = f.keys.front();
        const json::Value* v = TRY(call_detail::lookup_arg(call, key, f.presence == Presence::Optional));
        if (!v) continue;
        if (auto decoded = f.decode(keys, *v); !decoded) return call_detail::reject_arg(call, key, decoded.error());
    }
    return keys;
}

// The payload of a command that reads no key.
struct NoKeys {
    static const Fields<NoKeys>& fields() {
        static const Fields<NoKeys> f;
        return f;
    }
};

// The payload of a command whose arguments come as one record under "args".
template <class T>
struct ArgsKey {
    T args;

    static const Fields<ArgsKey>& fields() {
        static const Fields<ArgsKey> f{field(&ArgsKey::args, {"args"}, Presence::Required)};
        return f;
    }
};

}  // namespace hl
