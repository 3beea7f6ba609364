// Writing values as compact JSON text, and the number texts.
#include "model/json.hpp"

#include "model/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace hl::json {

// Splits the text into sign, mantissa digits with the point dropped, and decimal exponent. Example
// with [-6, 12]: "1.5e+02" gives digits "15" and exponent 2, so the point falls after 3 digits,
// past both, and the result is "150.0". "1.25e-07" is out of range and comes out as "1.25e-7",
// with the exponent's leading zeros dropped.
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
    // std::to_chars writes zero as "0e+00", so this is the only "0" digit string; the sign already
    // put in out makes negative zero "-0.0".
    if (digits == "0") return out + "0.0";
    const int n = static_cast<int>(digits.size());
    if (min_exp <= exp10 && exp10 <= max_exp) {
        const int point = exp10 + 1;  // digits before the decimal point
        // Example: "1.5e-03" puts the point 2 places before the first digit, so two zeros are
        // inserted: "0.0015".
        if (point <= 0)
            out += "0." + std::string(-point, '0') + digits;
        else if (point >= n)
            out += digits + std::string(point - n, '0') + ".0";
        else
            out += digits.substr(0, point) + "." + digits.substr(point);
        return out;
    }
    out += digits.substr(0, 1);
    if (n > 1) out += "." + digits.substr(1);
    out += exp10 < 0 ? "e-" : (plus_sign ? "e+" : "e");
    out += std::to_string(std::abs(exp10));
    return out;
}

// std::to_chars on a float picks the shortest digits that read back as that float, not as a
// double. With plus_sign off, 1e13f comes out as "1e13" and 1e-7f as "1e-7".
std::string format_f32(float f) {
    if (!std::isfinite(f)) return "null";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    return shortest_text(std::string_view(buf, res.ptr - buf), -6, 12, false);
}

namespace {

// Escapes for the bytes below 0x80: 0 none, 'u' \u00XX, else the letter after the backslash.
constexpr auto kEscape = [] {
    std::array<char, 128> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

// A JSON string literal; bytes that are not UTF-8 are written as U+FFFD.
void put_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    out.reserve(out.size() + n + 2);
    out.push_back('"');
    // Bytes that need no change are not copied one at a time; a run is appended only when an
    // escape or a bad sequence interrupts it, and at the end.
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            if (!kEscape[c]) {
                ++i;
                continue;
            }
            out.append(s.data() + run, i - run);
            out.push_back('\\');
            out.push_back(kEscape[c]);
            if (kEscape[c] == 'u') {
                out += "00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            }
            run = ++i;
            continue;
        }
        size_t len = 0;
        // A valid multi-byte character stays in the current run; only a negative result breaks the
        // run.
        if (utf8::next_char(s, i, len) >= 0) {
            i += len;
            continue;
        }
        // One replacement for the maximal ill-formed part, as UTF-8 decoders do.
        out.append(s.data() + run, i - run);
        out += "\xEF\xBF\xBD";
        // Skips all len bytes that next_char measured as the ill-formed part, so they produce a
        // single U+FFFD.
        run = i += len;
    }
    out.append(s.data() + run, n - run);
    out.push_back('"');
}

}  // namespace

// Writes compact JSON; `comma` says whether the next value or key follows another one.
struct Writer::Impl {
    std::string out;
    // The writer keeps no nesting stack, so callers must balance begin/end calls and put a key
    // before each object member.
    bool comma = false;

    void before_value() {
        if (comma) out.push_back(',');
        comma = true;
    }
    void open(char bracket) {
        // The opening bracket counts as a value for the comma before it; comma is then cleared so
        // the first element gets none.
        before_value();
        out.push_back(bracket);
        comma = false;
    }
    void close(char bracket) {
        out.push_back(bracket);
        comma = true;
    }
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {}
Writer::~Writer() = default;

Writer& Writer::begin_object() {
    impl_->open('{');
    return *this;
}
Writer& Writer::end_object() {
    impl_->close('}');
    return *this;
}
Writer& Writer::begin_array() {
    impl_->open('[');
    return *this;
}
Writer& Writer::end_array() {
    impl_->close(']');
    return *this;
}
Writer& Writer::key(std::string_view k) {
    impl_->before_value();
    put_string(impl_->out, k);
    impl_->out.push_back(':');
    // Cleared after the colon, so the member's value is not preceded by a comma.
    impl_->comma = false;
    return *this;
}
Writer& Writer::string(std::string_view s) {
    impl_->before_value();
    put_string(impl_->out, s);
    return *this;
}
Writer& Writer::boolean(bool b) {
    impl_->before_value();
    impl_->out += b ? "true" : "false";
    return *this;
}
Writer& Writer::null() {
    impl_->before_value();
    impl_->out += "null";
    return *this;
}
Writer& Writer::integer(int64_t i) {
    // 24 bytes hold the longest 64-bit integer text, "-9223372036854775808", which has 20
    // characters.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    return raw(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}
Writer& Writer::unsigned_integer(uint64_t u) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, u);
    return raw(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}
Writer& Writer::f32(float f) { return raw(format_f32(f)); }
Writer& Writer::raw(std::string_view json) {
    impl_->before_value();
    impl_->out.append(json);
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
                // std::to_chars prints whole doubles without a point, for example 80.0 as "80" and
                // -0.0 as "-0". Adding ".0" keeps them floating point when read back, as the model
                // requires. "1e+100" already has an 'e' and is left as it is.
                if (!std::isfinite(x)) {
                    null();
                } else {
                    char buf[64];
                    auto r = std::to_chars(buf, buf + sizeof buf, x);
                    std::string t(buf, r.ptr);
                    if (t.find_first_of(".e") == std::string::npos) t += ".0";
                    raw(t);
                }
            } else if constexpr (std::is_same_v<T, std::string>) string(x);
            else if constexpr (std::is_same_v<T, Array>) {
                begin_array();
                for (const auto& e : x) value(e);
                end_array();
            } else {
                begin_object();
                // Object iterates in ascending key order, so members come out sorted whatever
                // order they were read in.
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

// Returns a copy, so the writer can keep appending after this call.
std::string Writer::str() const { return impl_->out; }

std::string write(const Value& v) {
    Writer w;
    w.value(v);
    return w.str();
}

std::string quote(std::string_view s) {
    std::string out;
    put_string(out, s);
    return out;
}

}  // namespace hl::json
