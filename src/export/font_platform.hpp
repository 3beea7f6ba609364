// Where this platform keeps the Korean system font and its temporary folder.
#pragma once

#include <filesystem>
#include <vector>

namespace hl {

// Candidate source files of the report font, probed in this order.
const std::vector<std::filesystem::path>& report_font_paths();

// The user's temporary folder: TMPDIR when set and not empty, else the system default.
std::filesystem::path user_temp_folder();

}  // namespace hl
