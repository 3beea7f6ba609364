// The reader's bound of values as the fuzzer reads its inputs: small, so that
// inputs within its -max_len of 8 KB reach it (the program's own bound needs
// megabytes).
#pragma once

#include <cstddef>

namespace fuzz {

inline constexpr std::size_t kMaxValues = 2048;

}  // namespace fuzz
