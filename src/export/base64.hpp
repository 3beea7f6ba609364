// Standard Base64 (RFC 4648 section 4, "=" padding) with strict reading.
#pragma once

#include <string>
#include <string_view>

namespace hl::b64 {

std::string encode(std::string_view bytes);

struct Decoded {
    bool ok = false;
    std::string bytes;  // when ok
    std::string error;  // the decoder's text otherwise
};

// Strict reading: the standard alphabet only, padding exactly where the
// standard puts it, no set bits left over in the last symbol.
Decoded decode(std::string_view text);

}  // namespace hl::b64
