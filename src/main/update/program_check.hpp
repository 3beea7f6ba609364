// Whether downloaded bytes are a program this build could run.
#pragma once

#include "model/result.hpp"

#include <string_view>

namespace hl::update {

// Nothing when `bytes` are a program this build could run, else why not: an
// ELF executable (or position-independent executable) of this build's class,
// byte order and machine, whose program headers and loaded segments lie
// within the file.
Result<void> check_program(std::string_view bytes);

}  // namespace hl::update
