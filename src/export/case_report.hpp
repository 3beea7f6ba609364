// The Korean PDF case report and the export_case_pdf command.
#pragma once

#include "export/pdf_layout.hpp"
#include "model/export_records.hpp"
#include "model/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

// A space before every character whose index is a positive multiple of n.
std::string insert_breaks(std::string_view text, size_t n);

// The next text from pos on whose trimmed form is not empty, trimmed; pos
// moves past it. Nothing at the end of the list.
std::optional<std::string> next_nonblank_trimmed(const std::vector<std::string>& texts, size_t& pos);

// "기록", "조치", "권고" or "기타" for a row's kind.
std::string_view category_label(std::string_view kind);

// The whole report as a document; fails when a table row is refused.
Result<pdf::Document> build_case_report(const PaperPayload& paper, pdf::FontFamily family);

// The command body: path, folder, fonts, document, file. Gives the final path
// or the error text. Fonts are probed from font_candidates.
Result<std::string> export_case_pdf(const ExportPdfArgs& args, const std::vector<std::filesystem::path>& font_candidates);
Result<std::string> export_case_pdf(const ExportPdfArgs& args);

}  // namespace hl
