// The reader's bound of values as the fuzzer reads its inputs: small, so that
// inputs of a few kilobytes reach it (the program's own bound needs megabytes).
#pragma once

#include <cstddef>

namespace fuzz {

inline constexpr std::size_t kMaxValues = 4096;

}  // namespace fuzz
