/*
 * Creates a uniquely named folder for one download and writes files into it; TempDir's destructor
 * later removes the folder with its contents.
 */
#include "main/update/temp_dir.hpp"

#include "main/update/failure.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace hl::update {

namespace fs = std::filesystem;

Result<void> make_temp_dir(const Config& c, TempDir& dir) {
    std::error_code ec;
    fs::path root = c.temp_root.empty() ? fs::temp_directory_path(ec) : c.temp_root;
    if (ec) return fail(kIoError, "no temporary folder: " + ec.message());
    std::string pattern = (root / "hearthlog-update-XXXXXX").string();
#ifndef _WIN32
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern's own buffer is
    // passed and then kept as the path.
    if (!mkdtemp(pattern.data()))
        return fail(kIoError, io_text("cannot create", pattern, {errno, std::generic_category()}));
    dir.path = pattern;
#else
    unsigned char rnd[8];
    randombytes_buf(rnd, sizeof rnd);
    char hex[17];
    sodium_bin2hex(hex, sizeof hex, rnd, sizeof rnd);
    fs::path p = root / (std::string("hearthlog-update-") + hex);
    // create_directory returns false when the folder already exists, so a name collision is an
    // error rather than a reused folder.
    if (!fs::create_directory(p, ec)) return fail(kIoError, io_text("cannot create", p, ec));
    dir.path = p;
#endif
    return {};
}

Result<void> write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.flush();
    if (!out) return fail(kIoError, "cannot write " + path.string());
    return {};
}

}  // namespace hl::update
