// Putting the new executable in the old one's place.
#pragma once

#include "model/result.hpp"

#include <filesystem>
#include <string_view>

namespace hl::update {

// Writes the new executable beside the old one, keeps the old one as the
// leftover, then renames the new one into place; the path always holds an
// executable. An IoError when a step fails.
Result<void> replace_executable(const std::filesystem::path& exe, std::string_view bytes);

}  // namespace hl::update
