// Standard Base64 (RFC 4648 section 4, "=" padding) with strict reading.
#pragma once

#include "model/result.hpp"

#include <string>
#include <string_view>

namespace hl::b64 {

std::string encode(std::string_view bytes);

// The bytes, or the decoder's text. Strict reading: the standard alphabet
// only, padding exactly where the standard puts it, no set bits left over in
// the last symbol.
Result<std::string> decode(std::string_view text);

}  // namespace hl::b64
