/*
 * Reads JSON text into Value trees and writes Values and hand-built output back as text, both on
 * top of rapidjson. parse streams the text through rapidjson's reader into Builder, which keeps a
 * stack of open arrays and objects. Each finished value goes into the innermost open container, or
 * becomes the root. Number tokens reach Builder as text, and number_from_text picks the integer or
 * double alternative. Writer wraps a rapidjson writer, and its methods return *this for chaining;
 * value walks a Value recursively, and doubles and floats are written as raw text.
 */
#include "json.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace hl::json {

// Integers above 2^53 in magnitude lose precision in the conversion.
double Value::number() const {
    if (is_int()) return static_cast<double>(as_int());
    if (is_uint()) return static_cast<double>(as_uint());
    return as_float();
}

// Null for a non-object or a missing key; the pointer is valid only while the object is unchanged.
const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const auto& o = as_object();
    auto it = o.find(key);
    return it == o.end() ? nullptr : &it->second;
}

namespace {

// Whether a number token's magnitude is below 1, judged from its text: the
// place of its leading non-zero digit plus its exponent. Used for tokens
// beyond the double range, which overflow or underflow by hundreds of places.
bool below_one(std::string_view t) {
    // Only the magnitude matters, so the sign is dropped.
    if (!t.empty() && t[0] == '-') t.remove_prefix(1);
    auto e = t.find_first_of("eE");
    long long exp10 = 0;
    if (e != std::string_view::npos) {
        std::string_view ex = t.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
        // The exponent is capped at 10^9, so a token such as "1e99999999999999999999" cannot
        // overflow long long.
        for (char c : ex) exp10 = std::min(exp10 * 10 + (c - '0'), 1000000000LL);
        if (neg) exp10 = -exp10;
    }
    std::string_view mant = t.substr(0, e);
    auto point = mant.find('.');
    std::string_view whole = mant.substr(0, point);
    std::string_view frac = point == std::string_view::npos ? std::string_view{} : mant.substr(point + 1);
    long long place = 0;
    if (auto lead = whole.find_first_not_of('0'); lead != std::string_view::npos) {
        // place is the power of ten of the leading digit: "123" gives lead 0 and place 2.
        place = static_cast<long long>(whole.size() - lead) - 1;
    } else {
        auto f = frac.find_first_not_of('0');
        if (f == std::string_view::npos) return true;  // zero
        // "0.005": whole "0" has no non-zero digit, f is 2 in "005", so place is -3.
        place = -static_cast<long long>(f) - 1;
    }
    // "5e-400": place 0 plus exp -400 is below 0, so true; "0.5e1": -1 + 1 = 0, so false.
    return place + exp10 < 0;
}

// A number token classified by its text: integers only without fraction and
// exponent, within [-2^63, 2^64-1], and never the negative zero.
Value number_from_text(std::string_view t) {
    bool has_frac_or_exp = t.find_first_of(".eE") != std::string_view::npos;
    if (!has_frac_or_exp) {
        // "-0" parses to i == 0 and falls through to the double path, giving -0.0; a value below
        // -2^63 is out of range and also ends up a double.
        if (t[0] == '-') {
            int64_t i = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
            if (ec == std::errc() && p == t.data() + t.size() && i != 0) return Value(i);
        } else {
            // "18446744073709551616" (2^64) is out of range for uint64_t, so it is read as a
            // double.
            uint64_t u = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u);
            if (ec == std::errc() && p == t.data() + t.size()) return Value(u);
        }
    }
    double d = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    // When the value is out of range the parsed result is not used; it is replaced with a signed
    // zero or infinity below.
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: keep the sign, as a reader rounding to nearest would.
        bool neg = t[0] == '-';
        // "-1e400" becomes -infinity and "1e-400" becomes 0.0; Writer later writes either infinity
        // as null.
        d = below_one(t) ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
    }
    return Value(d);
}

// rapidjson calls these handlers in document order, and a false return stops the parse with an
// error.
struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
    struct Frame {
        Value value;
        std::string pending_key;
    };
    // Innermost container last; root is set only when a value finishes with no container open.
    std::vector<Frame> stack;
    std::optional<Value> root;
    bool too_deep = false;

    // Values are freed recursively, so nesting is bounded.
    static constexpr size_t kMaxDepth = 512;
    bool open(Value v) {
        // The limit of 512 makes the reader stop, and too_deep lets parse report the real reason
        // instead of the reader's generic code.
        if (stack.size() >= kMaxDepth) {
            too_deep = true;
            return false;
        }
        stack.push_back(Frame{std::move(v), {}});
        return true;
    }

    bool put(Value v) {
        // A scalar or a closed outermost container is the whole document.
        if (stack.empty()) {
            root = std::move(v);
            return true;
        }
        Frame& top = stack.back();
        if (top.value.is_array()) {
            top.value.as_array().push_back(std::move(v));
        } else {
            // The last occurrence of a key wins.
            top.value.as_object().insert_or_assign(std::move(top.pending_key), std::move(v));
            top.pending_key.clear();
        }
        return true;
    }
    bool Null() { return put(Value()); }
    bool Bool(bool b) { return put(Value(b)); }
    // Called instead of Int or Double because parse sets kParseNumbersAsStringsFlag; the copy flag
    // is ignored because the text is copied here.
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        return put(number_from_text(std::string_view(s, len)));
    }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        return put(Value(std::string(s, len)));
    }
    bool StartObject() { return open(Value(Object{})); }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        // The reader sends Key only inside an object, so stack.back() exists.
        stack.back().pending_key.assign(s, len);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Value(Array{})); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    // The finished container is popped first, so put adds it to its parent, or makes it the root.
    bool close() {
        Value v = std::move(stack.back().value);
        stack.pop_back();
        return put(std::move(v));
    }
};

}  // namespace

std::optional<Value> parse(std::string_view text, ParseError* error) {
    // The reader takes a NUL byte for the end of the text; JSON has no raw NUL anywhere.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) *error = {"NUL byte in the text", nul};
        return std::nullopt;
    }
    rapidjson::MemoryStream ms(text.data(), text.size());
    Builder b;
    rapidjson::Reader reader;
    // Numbers come as text so number_from_text decides their type. Invalid UTF-8 is rejected.
    // Iterative parsing keeps the reader itself off the call stack, so depth is bounded only by
    // kMaxDepth.
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag |
                               rapidjson::kParseIterativeFlag;
    rapidjson::ParseResult r = reader.Parse<flags>(ms, b);
    if (!r || !b.root) {
        if (error) {
            error->message = b.too_deep ? "nesting too deep" : rapidjson::GetParseError_En(r.Code());
            error->offset = r.Offset();
        }
        return std::nullopt;
    }
    return std::move(b.root);
}

// Rewrites scientific text, such as to_chars output, as plain decimal when the exponent lies in
// [min_exp, max_exp], otherwise as scientific with the sign rules given. For example, "1.25e+02"
// gives digits "125" and point 3, so "125.0"; "1.5e-03" gives point -2, so "0.0015".
std::string shortest_text(std::string_view scientific, int min_exp, int max_exp, bool plus_sign) {
    std::string out;
    if (!scientific.empty() && scientific[0] == '-') {
        out = "-";
        scientific.remove_prefix(1);
    }
    auto epos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, epos))
        if (c != '.') digits.push_back(c);
    int exp10 = 0;
    std::string_view ex = scientific.substr(epos + 1);
    bool neg_exp = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
    if (neg_exp) exp10 = -exp10;
    // Zero comes as "0e+00", which gives "0.0", or "-0.0" when the sign was seen.
    if (digits == "0") return out + "0.0";
    const int n = static_cast<int>(digits.size());
    if (min_exp <= exp10 && exp10 <= max_exp) {
        const int point = exp10 + 1;  // digits before the decimal point
        if (point <= 0)
            out += "0." + std::string(-point, '0') + digits;
        else if (point >= n)
            out += digits + std::string(point - n, '0') + ".0";
        else
            out += digits.substr(0, point) + "." + digits.substr(point);
        return out;
    }
    // Outside the range, "1.5e-07" with min_exp -6 becomes "1.5e-7", because a leading '+' or '0'
    // in the exponent is never kept.
    out += digits.substr(0, 1);
    if (n > 1) out += "." + digits.substr(1);
    out += exp10 < 0 ? "e-" : (plus_sign ? "e+" : "e");
    out += std::to_string(std::abs(exp10));
    return out;
}

// With no precision given, to_chars gives the shortest text that reads back as the same float:
// 0.1f gives "1e-01", then "0.1".
std::string format_f32(float f) {
    if (!std::isfinite(f)) return "null";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    return shortest_text(std::string_view(buf, res.ptr - buf), -6, 12, false);
}

// Keeps rapidjson's types out of the header.
struct Writer::Impl {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w{sb};
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {}
Writer::~Writer() = default;

Writer& Writer::begin_object() { impl_->w.StartObject(); return *this; }
Writer& Writer::end_object() { impl_->w.EndObject(); return *this; }
Writer& Writer::begin_array() { impl_->w.StartArray(); return *this; }
Writer& Writer::end_array() { impl_->w.EndArray(); return *this; }
Writer& Writer::key(std::string_view k) {
    impl_->w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
    return *this;
}
Writer& Writer::string(std::string_view s) {
    impl_->w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    return *this;
}
Writer& Writer::boolean(bool b) { impl_->w.Bool(b); return *this; }
Writer& Writer::null() { impl_->w.Null(); return *this; }
Writer& Writer::integer(int64_t i) { impl_->w.Int64(i); return *this; }
Writer& Writer::unsigned_integer(uint64_t u) { impl_->w.Uint64(u); return *this; }
Writer& Writer::f32(float f) {
    std::string t = format_f32(f);
    // A non-finite float is written as the text "null" with the null type.
    impl_->w.RawValue(t.data(), t.size(), std::isfinite(f) ? rapidjson::kNumberType : rapidjson::kNullType);
    return *this;
}
Writer& Writer::raw(std::string_view json) {
    // The text is inserted as given, without being parsed.
    impl_->w.RawValue(json.data(), json.size(), rapidjson::kObjectType);
    return *this;
}

Writer& Writer::value(const Value& v) {
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) null();
            else if constexpr (std::is_same_v<T, bool>) boolean(x);
            else if constexpr (std::is_same_v<T, int64_t>) integer(x);
            else if constexpr (std::is_same_v<T, uint64_t>) unsigned_integer(x);
            else if constexpr (std::is_same_v<T, double>) {
                // JSON has no infinity or NaN, so they become null.
                if (!std::isfinite(x)) {
                    null();
                } else {
                    char buf[64];
                    // The shortest round-trip text can look like an integer ("100"), so ".0" is
                    // added to make it read back as a double; "1e+20" already has an exponent and
                    // is kept.
                    auto r = std::to_chars(buf, buf + sizeof buf, x);
                    std::string t(buf, r.ptr);
                    if (t.find_first_of(".e") == std::string::npos) t += ".0";
                    impl_->w.RawValue(t.data(), t.size(), rapidjson::kNumberType);
                }
            } else if constexpr (std::is_same_v<T, std::string>) string(x);
            else if constexpr (std::is_same_v<T, Array>) {
                begin_array();
                // The recursion is as deep as the Value; values made by parse are at most 512
                // levels deep.
                for (const auto& e : x) value(e);
                end_array();
            } else {
                begin_object();
                for (const auto& [k, e] : x) {
                    key(k);
                    value(e);
                }
                end_object();
            }
        },
        v.data);
    return *this;
}

// Returns everything written so far; the writer is not reset.
std::string Writer::str() const { return std::string(impl_->sb.GetString(), impl_->sb.GetSize()); }

std::string write(const Value& v) {
    Writer w;
    w.value(v);
    return w.str();
}

// Adds the surrounding quotes and JSON escapes through rapidjson.
std::string quote(std::string_view s) {
    Writer w;
    w.string(s);
    return w.str();
}

}  // namespace hl::json
