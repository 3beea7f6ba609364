#include "export/font_staging.hpp"

#include "export/font_platform.hpp"

#include <array>
#include <system_error>

namespace hl {

namespace fs = std::filesystem;

namespace {

// True when the file system gives metadata for p (links followed).
bool present(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    return !ec && fs::exists(st);
}

constexpr std::array<const char*, 4> kFaceSuffixes = {"-Regular.ttf", "-Bold.ttf", "-Italic.ttf", "-BoldItalic.ttf"};

}  // namespace

fs::path font_staging_folder() { return user_temp_folder() / kFontStagingFolder; }

void copy_font_file(const fs::path& source, const fs::path& target) {
    if (present(target)) return;
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::none, ec);
    if (ec)
        throw ExportError("font copy failed: cannot copy to " + pdf::path_text(target) + ": " + ec.message());
}

pdf::FontFamily stage_report_fonts(const std::vector<fs::path>& candidates) {
    const fs::path* source = nullptr;
    for (const auto& c : candidates)
        if (present(c)) {
            source = &c;
            break;
        }
    if (!source) throw ExportError("Korean font not found (AppleGothic/Malgun/Nanum/Noto).");

    const fs::path folder = font_staging_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw ExportError("cannot create temp font dir: " + ec.message());

    std::array<fs::path, 4> targets;
    for (size_t i = 0; i < targets.size(); ++i) targets[i] = folder / (std::string(kReportFontFamily) + kFaceSuffixes[i]);
    for (const auto& t : targets) copy_font_file(*source, t);
    for (const auto& t : targets)
        if (!present(t)) throw ExportError("font load failed: expected font file missing: " + pdf::path_text(t));

    try {
        return pdf::load_font_family(folder, kReportFontFamily);
    } catch (const pdf::LayoutError& e) {
        throw ExportError(std::string("font load failed: ") + e.what());
    }
}

pdf::FontFamily stage_report_fonts() { return stage_report_fonts(report_font_paths()); }

}  // namespace hl
