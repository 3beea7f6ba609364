/*
 * Turns the save dialog's chosen path into the export's final path and readies its folder. The
 * text helpers walk UTF-8 through next_char, which yields a negative code point for an ill-formed
 * sequence and sets the length to skip. resolve_output_path trims the name and sets its extension,
 * resolve_full_output_path also requires an absolute result, check_output_target inspects what
 * already stands at the path, and ensure_output_dir creates the missing parent folders.
 */
#include "export/output_path.hpp"

#include "model/utf8.hpp"
#include "export/secure_file.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace hl::exportfs {

namespace {

using utf8::next_char;

constexpr const char* kMissingFileName =
    "fileName(전체 경로)가 필요해요. 프론트에서 saveDialog 결과를 넘겨주세요.";

// Negative values from ill-formed bytes are never white space, so they stop trimming.
bool is_white(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Only A-Z are folded, so "PDF" matches "pdf" while other bytes must be equal.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t len = 0;
        if (!is_white(next_char(text, begin, len))) break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        // The last character starts at most three bytes back.
        size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        // Decoding in the text cut at end fails for a sequence that runs past end, and start + len
        // != end catches stray continuation bytes; either stops trimming. For "a" then E3 80 80
        // (U+3000), start steps back to E3, the three bytes decode as white space, and end moves
        // to 1.
        size_t len = 0;
        UChar32 c = next_char(text.substr(0, end), start, len);
        if (start + len != end || !is_white(c)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool is_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        if (next_char(text, i, len) < 0) return false;
        i += len;
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        // Each ill-formed sequence, of the length next_char reports, becomes one U+FFFD.
        if (next_char(text, i, len) < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

Result<std::string> resolve_output_path(const std::optional<std::string>& file_name, std::string_view extension) {
    if (!file_name) return Err{kMissingFileName};
    std::string path = trim_white_space(*file_name);
    if (path.empty()) return Err{kMissingFileName};

    // The last component, ignoring trailing separators and "." components.
    size_t end = path.size();
    size_t start = 0;
    // Trailing slashes and "." components are skipped: for "/a/b/./", end steps back over "/" and
    // ".", and the loop stops on "b".
    for (;;) {
        while (end > 0 && path[end - 1] == '/') --end;
        if (end == 0) return path;  // the root, or nothing but "." components
        size_t slash = path.rfind('/', end - 1);
        start = slash == std::string::npos ? 0 : slash + 1;
        std::string_view comp(path.data() + start, end - start);
        if (comp == "..") return path;
        if (comp != ".") break;
        end = start;
    }
    std::string_view name(path.data() + start, end - start);
    size_t dot = name.rfind('.');
    size_t stem_len = name.size();
    // A leading dot (".notes") is part of the stem; otherwise the old extension is cut:
    // "report.txt" becomes "report.pdf", and "Report.PDF" is returned as it is.
    if (dot != std::string_view::npos && dot > 0) {
        if (ascii_iequal(name.substr(dot + 1), extension)) return path;
        stem_len = dot;
    }
    // Cutting at the stem also drops the skipped "/." parts: "/a/b/./" becomes "/a/b.pdf".
    path.resize(start + stem_len);
    path += '.';
    path += extension;
    return path;
}

Result<std::string> resolve_full_output_path(const std::optional<std::string>& file_name, std::string_view extension) {
    std::string path = TRY(resolve_output_path(file_name, extension));
    if (!std::filesystem::path(path).is_absolute()) return Err{kMissingFileName};
    return path;
}

Result<void> check_output_target(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A name the system cannot take is said here, as the file that cannot be made.
        if (errno == ENAMETOOLONG) return Err{std::string(std::strerror(errno))};
        return {};  // a new file, or the write tells why not
    }
    if (S_ISDIR(st.st_mode)) return Err{std::string(std::strerror(EISDIR))};
    if (!S_ISREG(st.st_mode)) return Err{kNotRegularFile};
    return {};
}

Result<void> ensure_output_dir(const std::string& path) {
    // The parent: the path without its last component.
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return {};  // "/" or empty
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return {};  // a bare file name
    std::string parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    if (parent.empty()) return {};  // a file in the root
    // The system would stop reading the name at a NUL and make another folder.
    if (parent.find('\0') != std::string::npos)
        return Err{std::string("cannot create output directory: ") + kNulInPath};
    if (auto made = securefile::make_dirs(parent, 0777); !made)
        return Err{std::string("cannot create output directory: ") + std::strerror(made.error())};
    return {};
}

}  // namespace hl::exportfs
