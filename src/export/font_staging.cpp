#include "export/font_staging.hpp"

#include "export/font_platform.hpp"
#ifndef _WIN32
#include "export/secure_file.hpp"
#endif

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
// The temporary folder may be shared with other accounts (/tmp), so the
// staging folder must be a real folder of this user that no one else can
// write to; one of ours with looser rights is closed. Fails with the reason when not.
Result<void> make_private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return Err{ec.message()};
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Err{std::string(std::strerror(errno))};
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return Err{std::string(std::strerror(errno))};
    if (!S_ISDIR(st.st_mode)) return Err{"not a folder: " + pdf::path_text(dir)};
    if (st.st_uid != ::geteuid()) return Err{"owned by another user: " + pdf::path_text(dir)};
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return Err{std::string(std::strerror(errno))};
    return {};
}
#endif

}  // namespace

fs::path font_staging_folder() { return user_temp_folder() / kFontStagingFolder; }

namespace {

#if defined(MAP_POPULATE)
// Read whole anyway: mapped in one go rather than a page fault at a time.
constexpr int kPopulate = MAP_POPULATE;
#elif !defined(_WIN32)
constexpr int kPopulate = 0;
#endif

// A whole file's bytes, mapped read-only where the system can (read otherwise).
// Not usable when the file cannot be opened or is not a regular file.
class FileView {
public:
    explicit FileView(const fs::path& p) {
#ifdef _WIN32
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) return;
        std::ifstream in(p, std::ios::binary);
        if (!in) return;
        copy_.assign(std::istreambuf_iterator<char>(in), {});
        if (in.bad()) return;
        bytes_ = copy_;
        ok_ = true;
#else
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<size_t>(st.st_size);
            if (size_ == 0) {
                ok_ = true;
            } else if (void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | kPopulate, fd, 0); m != MAP_FAILED) {
                map_ = m;
                bytes_ = std::string_view(static_cast<const char*>(m), size_);
                ok_ = true;
            }
        }
        ::close(fd);
#endif
    }
    ~FileView() {
#ifndef _WIN32
        if (map_) ::munmap(map_, size_);
#endif
    }
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    bool ok() const { return ok_; }
    std::string_view bytes() const { return bytes_; }

private:
    bool ok_ = false;
    std::string_view bytes_;
#ifdef _WIN32
    std::string copy_;
#else
    void* map_ = nullptr;
    size_t size_ = 0;
#endif
};

// Whether the file at target holds the source's bytes: a regular file of the
// same size, and with `bytes` the same bytes.
bool holds_copy_of(const FileView& source, const fs::path& target, bool bytes) {
    if (!source.ok()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(target, ec) || fs::file_size(target, ec) != source.bytes().size() || ec) return false;
    if (!bytes) return true;
    FileView copy(target);
    return copy.ok() && copy.bytes() == source.bytes();
}

// `whole`: the copy is read and compared byte for byte (the faces the report
// draws with); otherwise its size is checked.
Result<void> copy_font_file(const FileView& src, const fs::path& source, const fs::path& target, bool whole = true) {
    const bool exists = present(target);
    if (exists && holds_copy_of(src, target, whole)) return {};
    auto failed = [&](const std::string& why) {
        return Err{"font copy failed: cannot copy to " + pdf::path_text(target) + ": " + why};
    };
#ifdef _WIN32
    std::error_code ec;
    fs::copy_file(source, target, exists ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
    if (ec) return failed(ec.message());
#else
    std::string read;
    std::string_view bytes = src.bytes();
    if (!src.ok()) {
        auto file = securefile::read_all(source.string());
        if (!file) return failed(file.error());
        read = file.release_value();
        bytes = read;
    }
    // Written under a temporary name and moved into place only when whole, so a
    // copy cut short (a full disk) never stands under the face's name.
    if (exists) {
        // Damaged since it was staged (cut short, changed, emptied): replaced whole.
        if (auto replaced = securefile::replace_entry(target.string(), bytes); !replaced)
            return failed(replaced.error());
        return {};
    }
    // Not made: another export put a whole copy there meanwhile.
    if (auto made = securefile::create_exclusive(target.string(), bytes); !made) return failed(made.error());
#endif
    return {};
}

}  // namespace

Result<void> copy_font_file(const fs::path& source, const fs::path& target) {
    FileView src(source);
    return copy_font_file(src, source, target);
}

Result<pdf::FontFamily> stage_report_fonts(const std::vector<fs::path>& candidates) {
    const fs::path* source = nullptr;
    for (const auto& c : candidates)
        if (present(c)) {
            source = &c;
            break;
        }
    if (!source) return Err{"Korean font not found (AppleGothic/Malgun/Nanum/Noto)."};

    const fs::path folder = font_staging_folder();
#ifdef _WIN32
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Err{"cannot create temp font dir: " + ec.message()};
#else
    if (auto made = make_private_dir(folder); !made) return Err{"cannot create temp font dir: " + made.error()};
#endif

    std::array<fs::path, 4> targets;
    for (size_t i = 0; i < targets.size(); ++i) targets[i] = folder / (std::string(kReportFontFamily) + kFaceSuffixes[i]);
    {
        // The source is read once for all four checks.
        FileView src(*source);
        // Only the Regular copy is read: every face is the one font, so the
        // report draws bold text with it too. The others keep their names.
        for (size_t i = 0; i < targets.size(); ++i) TRY(copy_font_file(src, *source, targets[i], i == 0));
    }
    for (const auto& t : targets)
        if (!present(t)) return Err{"font load failed: expected font file missing: " + pdf::path_text(t)};

    auto family = pdf::load_font_family(folder, kReportFontFamily, /*bold_is_regular=*/true);
    if (!family) return Err{"font load failed: " + family.error()};
    return family;
}

Result<pdf::FontFamily> stage_report_fonts() { return stage_report_fonts(report_font_paths()); }

}  // namespace hl
