// Whether downloaded bytes are a program this build could run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hl::update {

// Why `bytes` is not a program this build could run, or nothing: an ELF
// executable (or position-independent executable) of this build's class,
// byte order and machine, whose program headers and loaded segments lie
// within the file.
std::optional<std::string> not_a_program(std::string_view bytes);

}  // namespace hl::update
