// One UTF-8 character at a time, as ICU reads it.
#pragma once

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace hl::utf8 {

// The code point at `i` (at most four bytes looked at) and its length; a
// negative code point for an ill-formed sequence, whose length is then the
// maximal ill-formed part.
inline UChar32 next_char(std::string_view text, size_t i, size_t& len) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data() + i);
    const int32_t n = static_cast<int32_t>(std::min<size_t>(4, text.size() - i));
    int32_t k = 0;
    UChar32 c;
    U8_NEXT(s, k, n, c);
    len = static_cast<size_t>(k);
    return c;
}

}  // namespace hl::utf8
