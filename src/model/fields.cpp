/*
 * Provides the non-template parts of the record decoder: the wording that failure texts use for a
 * refused value, and the u32 and f32 decoders. render_unexpected chooses a description for each
 * JSON kind, using render_float for doubles and render_string for strings. type_error wraps that
 * description in the "invalid type" message returned by the header's decoders.
 */
#include "model/fields.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace hl::decode {

std::string render_float(double x) {
    // NaN and the infinities are named before to_chars, because json::shortest_text works only on
    // the digits-and-exponent form.
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[64];
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // double, in d.ddde±xx form. 64 bytes is well above the longest such text.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    // Plain from 0.00001 up to below 10^16.
    return json::shortest_text(std::string_view(buf, r.ptr - buf), -5, 15, true);
}

namespace {

bool needs_unicode_escape(UChar32 c) {
    // Space is the one space separator left as it is. A no-break space, for example, is escaped.
    if (c == ' ') return false;
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return true;
        default:
            return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND);
    }
}

}  // namespace

std::string render_string(std::string_view s) {
    std::string out = "\"";
    int32_t i = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto len = static_cast<int32_t>(s.size());
    while (i < len) {
        int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one code point, or past an ill-formed sequence, in which case it
        // sets c negative.
        U8_NEXT(p, i, len, c);
        if (c < 0) {  // not UTF-8: parsed JSON text never gets here
            c = 0xFFFD;
        }
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case 0: out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (needs_unicode_escape(c)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            out += buf;
        } else {
            // A character that needs no escape is copied as its original UTF-8 bytes.
            out.append(s.data() + start, static_cast<size_t>(i - start));
        }
    }
    out += "\"";
    return out;
}

std::string render_unexpected(const json::Value& v) {
    if (v.is_null()) return "null";
    if (v.is_bool()) return v.as_bool() ? "boolean `true`" : "boolean `false`";
    if (v.is_int()) return "integer `" + std::to_string(v.as_int()) + "`";
    if (v.is_uint()) return "integer `" + std::to_string(v.as_uint()) + "`";
    if (v.is_float()) return "floating point `" + render_float(v.as_float()) + "`";
    if (v.is_string()) return "string " + render_string(v.as_string());
    // Arrays and objects are named only by kind, with none of their contents.
    if (v.is_array()) return "sequence";
    return "map";
}

Err<std::string> type_error(const json::Value& v, std::string_view expected) {
    return Err{"invalid type: " + render_unexpected(v) + ", expected " + std::string(expected)};
}

Result<uint32_t> Decoder<uint32_t>::decode(const json::Value& v) {
    // An unsigned JSON integer up to 4294967295 fits.
    if (v.is_uint() && v.as_uint() <= 0xFFFFFFFFull) return static_cast<uint32_t>(v.as_uint());
    // Integers out of range keep the "invalid value" wording, for example "invalid value: integer
    // `-1`, expected u32". Every other kind gets "invalid type".
    if (v.is_uint() || v.is_int()) return Err{"invalid value: " + render_unexpected(v) + ", expected u32"};
    return type_error(v, "u32");
}

Result<float> Decoder<float>::decode(const json::Value& v) {
    // Direct conversions round to nearest once; a double beyond the float range becomes an infinity.
    if (v.is_uint()) return static_cast<float>(v.as_uint());
    if (v.is_int()) return static_cast<float>(v.as_int());
    if (v.is_float()) return static_cast<float>(v.as_float());
    return type_error(v, "f32");
}

}  // namespace hl::decode
