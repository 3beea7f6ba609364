// The program's own commands, by exact name.
#pragma once

#include "main/bridge.hpp"

#include <string_view>

namespace hl {

// A command: decodes its arguments from the call (ArgError on failure) and runs its body.
using CommandFn = Answer (*)(const Call&);

// The command of that exact name (bytes compared, no folding), or null.
const CommandFn* find_command(std::string_view name);

}  // namespace hl
