// Declarative decoding of bridge records from JSON values, and writing of
// records as JSON.
//
// A record type declares its fields once, beside its members (keys, presence,
// whether the field may end a positional array):
//
//   struct ActorRef {
//       std::string type;
//       std::string name;
//
//       static constexpr const char* record_name = "ActorRef";
//       static const Fields<ActorRef>& fields() {
//           static const Fields<ActorRef> f{
//               field(&ActorRef::type, {"type"}, Presence::Required),
//               field(&ActorRef::name, {"name"}, Presence::Required),
//           };
//           return f;
//       }
//   };
//
// One decoder (decode::) serves every record, and one writer (encode::)
// writes any record as an object of its fields' first keys in table order.
// Field kinds follow from the member types: std::string is text, uint32_t an
// unsigned 32-bit integer, float a 32-bit float, std::vector<T> a list,
// std::optional<T> an optional T, and any record a nested record. A value that does not decode gives the exact
// failure text as the error.
#pragma once

#include "model/json.hpp"
#include "model/result.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hl {

enum class Presence { Required, Defaulted, Optional };
enum class Position { Needed, MayEnd };

// A field as a reader of the JSON text sees it, without its type: its keys,
// and the fields of the record it holds (null for a plain value).
struct FieldKeys {
    std::vector<std::string_view> keys;
    std::vector<FieldKeys> (*record)() = nullptr;
};

template <class R>
struct Field {
    std::vector<std::string_view> keys;  // primary key first
    Presence presence;
    Position position;
    // Decodes a present value into the record (null handling for optional fields included).
    std::function<Result<void>(R&, const json::Value&)> decode;
    // Writes the member's value (null for an optional member not given).
    std::function<void(json::Writer&, const R&)> encode;
    // The fields of the member's record, when it holds one (a list or an optional of one too).
    std::vector<FieldKeys> (*record)() = nullptr;
};

template <class R>
using Fields = std::vector<Field<R>>;

// A type with a field table.
template <class T>
concept HasFields = requires { T::fields(); };

// A record: a field table and the name that failure texts give it.
template <class T>
concept IsRecord = HasFields<T> && requires { T::record_name; };

// The keys of a type's fields, nested records' included.
template <HasFields T>
std::vector<FieldKeys> field_keys() {
    std::vector<FieldKeys> out;
    for (const auto& f : T::fields()) out.push_back({f.keys, f.record});
    return out;
}

}  // namespace hl

namespace hl::decode {

// The refused value as failure texts describe it ("integer `5`", "map", ...).
std::string render_unexpected(const json::Value& v);
// "floating point" rendering of a double: shortest round-trip digits,
// plain between 1e-5 and 1e16, exponent form otherwise.
std::string render_float(double x);
// Debug-style quoting of a string, with its escapes.
std::string render_string(std::string_view s);

// "invalid type: {the value}, expected {expected}".
Err<std::string> type_error(const json::Value& v, std::string_view expected);

template <class T>
struct Decoder;

template <class T>
Result<T> decode_value(const json::Value& v) {
    return Decoder<T>::decode(v);
}

template <>
struct Decoder<std::string> {
    static Result<std::string> decode(const json::Value& v) {
        if (!v.is_string()) return type_error(v, "a string");
        return v.as_string();
    }
};

template <>
struct Decoder<uint32_t> {
    static Result<uint32_t> decode(const json::Value& v);
};

template <>
struct Decoder<float> {
    static Result<float> decode(const json::Value& v);
};

template <>
struct Decoder<bool> {
    static Result<bool> decode(const json::Value& v) {
        if (!v.is_bool()) return type_error(v, "a boolean");
        return v.as_bool();
    }
};

template <class T>
struct Decoder<std::vector<T>> {
    static Result<std::vector<T>> decode(const json::Value& v) {
        if (!v.is_array()) return type_error(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.as_array().size());
        for (const auto& e : v.as_array()) out.push_back(TRY(decode_value<T>(e)));
        return out;
    }
};

template <IsRecord R>
struct Decoder<R> {
    static Result<R> decode(const json::Value& v) {
        const auto& fields = R::fields();
        const std::string name = R::record_name;
        R rec{};
        if (v.is_object()) {
            std::vector<bool> received(fields.size(), false);
            for (const auto& [key, member] : v.as_object()) {
                size_t fi = 0;
                for (; fi < fields.size(); ++fi) {
                    bool match = false;
                    for (auto k : fields[fi].keys) match = match || k == key;
                    if (match) break;
                }
                if (fi == fields.size()) continue;  // unknown key: skipped unread
                if (received[fi]) return Err{"duplicate field `" + std::string(fields[fi].keys.front()) + "`"};
                received[fi] = true;
                TRY(fields[fi].decode(rec, member));
            }
            for (size_t fi = 0; fi < fields.size(); ++fi)
                if (!received[fi] && fields[fi].presence == Presence::Required)
                    return Err{"missing field `" + std::string(fields[fi].keys.front()) + "`"};
            return rec;
        }
        if (v.is_array()) {
            const auto& arr = v.as_array();
            size_t next = 0;
            for (size_t fi = 0; fi < fields.size(); ++fi) {
                if (next < arr.size()) {
                    TRY(fields[fi].decode(rec, arr[next++]));
                } else if (fields[fi].position == Position::Needed) {
                    return Err{"invalid length " + std::to_string(fi) + ", expected struct " + name + " with " +
                               std::to_string(fields.size()) + " elements"};
                }
            }
            if (next < arr.size())
                return Err{"invalid length " + std::to_string(arr.size()) + ", expected fewer elements in array"};
            return rec;
        }
        return type_error(v, "struct " + name);
    }
};

}  // namespace hl::decode

namespace hl::encode {

// Writing: text as a string, uint32_t as an integer, float as Writer::f32,
// bool as a boolean, a list as an array, an optional as null when not given,
// and a record as an object of its fields.
template <class T>
void write(json::Writer& w, const T& value);

template <class T>
struct Encoder;

template <>
struct Encoder<std::string> {
    static void encode(json::Writer& w, const std::string& s) { w.string(s); }
};

template <>
struct Encoder<uint32_t> {
    static void encode(json::Writer& w, uint32_t u) { w.unsigned_integer(u); }
};

template <>
struct Encoder<float> {
    static void encode(json::Writer& w, float f) { w.f32(f); }
};

template <>
struct Encoder<bool> {
    static void encode(json::Writer& w, bool b) { w.boolean(b); }
};

template <class T>
struct Encoder<std::vector<T>> {
    static void encode(json::Writer& w, const std::vector<T>& list) {
        w.begin_array();
        for (const auto& e : list) write(w, e);
        w.end_array();
    }
};

template <class T>
struct Encoder<std::optional<T>> {
    static void encode(json::Writer& w, const std::optional<T>& v) {
        if (v)
            write(w, *v);
        else
            w.null();
    }
};

template <IsRecord R>
struct Encoder<R> {
    static void encode(json::Writer& w, const R& rec) {
        w.begin_object();
        for (const auto& f : R::fields()) {
            w.key(f.keys.front());
            f.encode(w, rec);
        }
        w.end_object();
    }
};

template <class T>
void write(json::Writer& w, const T& value) {
    Encoder<T>::encode(w, value);
}

// The value's JSON text.
template <class T>
std::string text(const T& value) {
    json::Writer w;
    write(w, value);
    return w.str();
}

}  // namespace hl::encode

namespace hl {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
    using inner = T;
};

// The record a member holds, through lists and optionals.
template <class M>
struct held_record {
    using type = M;
};
template <class T>
struct held_record<std::optional<T>> : held_record<T> {};
template <class T>
struct held_record<std::vector<T>> : held_record<T> {};

// One field bound to a member. An std::optional member is an optional field
// (null leaves it not given); other members are required or defaulted, and a
// defaulted field keeps the member's initial value when its key is absent.
template <class R, class M>
Field<R> field(M R::*member, std::initializer_list<std::string_view> keys, Presence presence,
               Position position = Position::Needed) {
    Field<R> f{std::vector<std::string_view>(keys), presence,
               presence == Presence::Required ? Position::Needed : position, {},
               [member](json::Writer& w, const R& r) { encode::write(w, r.*member); }};
    if constexpr (HasFields<typename held_record<M>::type>) f.record = &field_keys<typename held_record<M>::type>;
    if constexpr (is_optional<M>::value) {
        f.presence = Presence::Optional;
        f.decode = [member](R& r, const json::Value& v) -> Result<void> {
            if (v.is_null())
                r.*member = std::nullopt;
            else
                r.*member = TRY(decode::decode_value<typename is_optional<M>::inner>(v));
            return {};
        };
    } else {
        f.decode = [member](R& r, const json::Value& v) -> Result<void> {
            r.*member = TRY(decode::decode_value<M>(v));
            return {};
        };
    }
    return f;
}

}  // namespace hl
