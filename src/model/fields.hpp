// Declarative decoding of bridge records from JSON values, and writing of
// records as JSON.
//
// A record type declares its fields once (keys, presence, whether the field
// may end a positional array) by specialising RecordDesc; one decoder serves
// every record, and one writer writes any record as an object of its fields'
// first keys in table order. Field kinds follow from the member types: std::string is
// text, uint32_t an unsigned 32-bit integer, float a 32-bit float,
// std::vector<T> a list, std::optional<T> an optional T, and any type with a
// RecordDesc a nested record. A value that does not decode gives the exact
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

enum class Presence { Required, Defaulted, Optional };
enum class Position { Needed, MayEnd };

template <class R>
struct RecordDesc;  // specialise: static constexpr const char* name; static const Fields<R>& fields();

template <class R>
struct Field {
    std::vector<std::string_view> keys;  // primary key first
    Presence presence;
    Position position;
    // Decodes a present value into the record (null handling for optional fields included).
    std::function<Result<void>(R&, const json::Value&)> decode;
    // Writes the member's value (null for an optional member not given).
    std::function<void(json::Writer&, const R&)> encode;
};

template <class R>
using Fields = std::vector<Field<R>>;

template <class T>
struct Decoder;

template <class T>
concept IsRecord = requires { RecordDesc<T>::name; };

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
        const auto& fields = RecordDesc<R>::fields();
        const std::string name = RecordDesc<R>::name;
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

// Writing: text as a string, uint32_t as an integer, float as Writer::f32,
// bool as a boolean, a list as an array, an optional as null when not given,
// and a record as an object of its fields.
template <class T>
void encode_value(json::Writer& w, const T& value);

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
        for (const auto& e : list) encode_value(w, e);
        w.end_array();
    }
};

template <class T>
struct Encoder<std::optional<T>> {
    static void encode(json::Writer& w, const std::optional<T>& v) {
        if (v)
            encode_value(w, *v);
        else
            w.null();
    }
};

template <IsRecord R>
struct Encoder<R> {
    static void encode(json::Writer& w, const R& rec) {
        w.begin_object();
        for (const auto& f : RecordDesc<R>::fields()) {
            w.key(f.keys.front());
            f.encode(w, rec);
        }
        w.end_object();
    }
};

template <class T>
void encode_value(json::Writer& w, const T& value) {
    Encoder<T>::encode(w, value);
}

// The value's JSON text.
template <class T>
std::string encode_text(const T& value) {
    json::Writer w;
    encode_value(w, value);
    return w.str();
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
    using inner = T;
};

// One field bound to a member. An std::optional member is an optional field
// (null leaves it not given); other members are required or defaulted, and a
// defaulted field keeps the member's initial value when its key is absent.
template <class R, class M>
Field<R> field(M R::*member, std::initializer_list<std::string_view> keys, Presence presence,
               Position position = Position::Needed) {
    Field<R> f{std::vector<std::string_view>(keys), presence,
               presence == Presence::Required ? Position::Needed : position, {},
               [member](json::Writer& w, const R& r) { encode_value(w, r.*member); }};
    if constexpr (is_optional<M>::value) {
        f.presence = Presence::Optional;
        f.decode = [member](R& r, const json::Value& v) -> Result<void> {
            if (v.is_null())
                r.*member = std::nullopt;
            else
                r.*member = TRY(decode_value<typename is_optional<M>::inner>(v));
            return {};
        };
    } else {
        f.decode = [member](R& r, const json::Value& v) -> Result<void> {
            r.*member = TRY(decode_value<M>(v));
            return {};
        };
    }
    return f;
}

}  // namespace hl::decode
