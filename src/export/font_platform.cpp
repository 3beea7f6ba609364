/*
 * Gives the platform's candidate report font files and the user's temporary folder; the font list
 * is a function-local static, built once and returned by reference.
 */
#include "export/font_platform.hpp"

#include <cstdlib>
#include <system_error>

namespace hl {

const std::vector<std::filesystem::path>& report_font_paths() {
#ifdef _WIN32
    static const std::vector<std::filesystem::path> paths = {
        L"C:\\Windows\\Fonts\\malgun.ttf",
        L"C:\\Windows\\Fonts\\Malgun.ttf",
    };
#else
    // NanumGothic as Debian's fonts-nanum installs it.
    static const std::vector<std::filesystem::path> paths = {
        "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
    };
#endif
    return paths;
}

std::filesystem::path user_temp_folder() {
#ifndef _WIN32
    if (const char* t = std::getenv("TMPDIR"); t && *t) return t;
#endif
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    // An error or an empty path falls back to a fixed folder.
    if (!ec && !p.empty()) return p;
#ifdef _WIN32
    return L"C:\\Windows\\Temp";
#else
    return "/tmp";
#endif
}

}  // namespace hl
