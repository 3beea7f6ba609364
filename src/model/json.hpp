// JSON value model for the command bridge, with a compact writer.
//
// The model keeps what argument decoding needs: integers apart from floating
// point numbers (-0, 80.0, 1e2 and integers beyond the 64-bit range are
// floating point), one value per key (the last occurrence wins) and object
// members in ascending byte order of their keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hl::json {

struct Value;
using Array = std::vector<Value>;

// An object's members in ascending byte order of their keys (std::string
// compares as unsigned bytes, so this is UTF-8 byte order), each key once.
class Object {
public:
    using Member = std::pair<std::string, Value>;

    // Defined below, once Value is complete. Keys must not be changed
    // through the mutable forms (the order depends on them).
    const Member* begin() const;
    const Member* end() const;
    Member* begin();
    Member* end();
    size_t size() const;
    bool empty() const;

    // The member of that key, or end().
    const Member* find(std::string_view key) const;
    Member* find(std::string_view key);
    // Moves members given in any order into an object; of a key given more
    // than once the last one stays.
    static Object from_unordered(std::span<Member> members);
    // Takes members already in key order, each key once.
    static Object from_sorted(std::vector<Member> members);

private:
    std::vector<Member> members_;
};

struct Null {};

struct Value {
    // Int holds negative integers, UInt non-negative ones.
    using Data = std::variant<Null, bool, int64_t, uint64_t, double, std::string, Array, Object>;
    Data data;

    Value() = default;
    Value(Null) {}
    Value(bool b) : data(b) {}
    Value(int64_t i) : data(i < 0 ? Data(i) : Data(static_cast<uint64_t>(i))) {}
    Value(uint64_t u) : data(u) {}
    Value(double d) : data(d) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<Null>(data); }
    bool is_bool() const { return std::holds_alternative<bool>(data); }
    bool is_int() const { return std::holds_alternative<int64_t>(data); }
    bool is_uint() const { return std::holds_alternative<uint64_t>(data); }
    bool is_integer() const { return is_int() || is_uint(); }
    bool is_float() const { return std::holds_alternative<double>(data); }
    bool is_number() const { return is_integer() || is_float(); }
    bool is_string() const { return std::holds_alternative<std::string>(data); }
    bool is_array() const { return std::holds_alternative<Array>(data); }
    bool is_object() const { return std::holds_alternative<Object>(data); }

    bool as_bool() const { return std::get<bool>(data); }
    int64_t as_int() const { return std::get<int64_t>(data); }
    uint64_t as_uint() const { return std::get<uint64_t>(data); }
    double as_float() const { return std::get<double>(data); }
    const std::string& as_string() const { return std::get<std::string>(data); }
    const Array& as_array() const { return std::get<Array>(data); }
    const Object& as_object() const { return std::get<Object>(data); }
    Array& as_array() { return std::get<Array>(data); }
    Object& as_object() { return std::get<Object>(data); }

    // Any number as a double (integers converted).
    double number() const;

    // Member lookup; null when this is not an object or has no such key.
    const Value* find(std::string_view key) const;
};

inline const Object::Member* Object::begin() const { return members_.data(); }
inline const Object::Member* Object::end() const { return members_.data() + members_.size(); }
inline Object::Member* Object::begin() { return members_.data(); }
inline Object::Member* Object::end() { return members_.data() + members_.size(); }
inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }

struct ParseError {
    std::string message;
    size_t offset = 0;
    bool too_many_values = false;  // the text is over max_values
};

// The most values (each scalar, array and object, at any depth) one text may
// hold. A value costs the reader 40 to 80 bytes of memory, so a text of tiny
// values ("[0,0,0,...]") would otherwise cost it some 40 times its size; the
// page's largest calls (ranking 20,000 records) hold about 350,000.
inline constexpr size_t kMaxValues = 2'000'000;

// Parses one complete JSON text (UTF-8 checked, nothing but white space after
// it, at most `max_values` values: "too many values: more than N" otherwise).
// An escaped surrogate without its other half reads as U+FFFD.
std::optional<Value> parse(std::string_view text, ParseError* error = nullptr, size_t max_values = kMaxValues);

// Compact writer: no white space, members in the order they are written,
// strings with the standard escapes (bytes that are not UTF-8 as U+FFFD).
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view k);
    Writer& string(std::string_view s);
    Writer& boolean(bool b);
    Writer& null();
    Writer& integer(int64_t i);
    Writer& unsigned_integer(uint64_t u);
    // Shortest decimal that reads back as the same 32-bit float, ".0" on whole
    // values, null when not finite.
    Writer& f32(float f);
    // A value written as it is (it must be valid JSON).
    Writer& raw(std::string_view json);
    Writer& value(const Value& v);

    std::string str() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes a value compactly; objects come out in key order.
std::string write(const Value& v);
// A JSON string literal with the writer's escapes.
std::string quote(std::string_view s);
// The f32 text of Writer::f32.
std::string format_f32(float f);
// Shortest round-trip digits, given as std::to_chars' scientific text of a
// finite value: written plainly when the decimal exponent lies in
// [min_exp, max_exp] (a whole value with ".0", zero as "0.0"), else as the
// first digit, the point and the others if any, "e" and the exponent, with
// "+" on a positive one when plus_sign.
std::string shortest_text(std::string_view scientific, int min_exp, int max_exp, bool plus_sign);

}  // namespace hl::json
