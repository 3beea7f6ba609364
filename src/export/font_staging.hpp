// Copies of the Korean system font, kept in the temporary folder under the
// names the layout engine loads a family by.
#pragma once

#include "export/pdf_layout.hpp"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace hl {

// A failed export step; what() is the full error text the page is given.
struct ExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kReportFontFamily = "KoreanFont";
inline constexpr const char* kFontStagingFolder = "hearthlog_fonts";

// The staging folder: the user's temporary folder joined with "hearthlog_fonts".
std::filesystem::path font_staging_folder();

// Copies source to target unless the target holds exactly the source's bytes
// already; anything else of the target's name (a copy cut short or changed
// since it was staged, a link elsewhere) is replaced. The copy is made under
// a temporary name and moved into place only when whole: a failed copy leaves
// nothing partly written under the target's name.
// Throws ExportError("font copy failed: ...").
void copy_font_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Finds the first present candidate, fills the staging folder with its four
// face copies and loads the family "KoreanFont" from it. On every call the
// Regular copy is compared with the candidate byte for byte and the others by
// size; the family's faces are all the one font, so only the Regular copy is
// loaded and it serves bold text too. Throws ExportError.
pdf::FontFamily stage_report_fonts(const std::vector<std::filesystem::path>& candidates);
pdf::FontFamily stage_report_fonts();

}  // namespace hl
