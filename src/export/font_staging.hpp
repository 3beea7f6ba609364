// Copies of the Korean system font, kept in the temporary folder under the
// names the layout engine loads a family by. A failed step gives the full
// error text the page is given.
#pragma once

#include "export/pdf_layout.hpp"
#include "model/result.hpp"

#include <filesystem>
#include <vector>

namespace hl {

inline constexpr const char* kReportFontFamily = "KoreanFont";
inline constexpr const char* kFontStagingFolder = "hearthlog_fonts";

// The staging folder: the user's temporary folder joined with "hearthlog_fonts".
std::filesystem::path font_staging_folder();

// Copies source to target unless the target holds exactly the source's bytes
// already; anything else of the target's name (a copy cut short or changed
// since it was staged, a link elsewhere) is replaced. The copy is made under
// a temporary name and moved into place only when whole: a failed copy leaves
// nothing partly written under the target's name.
// Fails with "font copy failed: ...".
Result<void> copy_font_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Finds the first present candidate, fills the staging folder with its four
// face copies and loads the family "KoreanFont" from it. On every call the
// Regular copy is compared with the candidate byte for byte and the others by
// size; the family's faces are all the one font, so only the Regular copy is
// loaded and it serves bold text too.
Result<pdf::FontFamily> stage_report_fonts(const std::vector<std::filesystem::path>& candidates);
Result<pdf::FontFamily> stage_report_fonts();

}  // namespace hl
