/*
 * Swaps a new executable in at the running one's path in three steps. It writes the bytes to a
 * hidden file in the same folder, keeps the old file under the leftover name, then renames the new
 * file over the path. Cleanup deletes the hidden file on every early return and is disarmed only
 * after the final rename succeeds. On Windows the running file is renamed aside first and moved
 * back if the second rename fails.
 */
#include "main/update/replace.hpp"

#include "main/startup.hpp"
#include "main/update/failure.hpp"

#include <sodium.h>

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hl::update {

namespace fs = std::filesystem;

Result<void> replace_executable(const fs::path& exe, std::string_view bytes) {
    std::error_code ec;
    const fs::path dir = exe.parent_path();
    const fs::path old = startup::leftover_path(exe);
    unsigned char rnd[6];
    randombytes_buf(rnd, sizeof rnd);
    char hex[13];
    sodium_bin2hex(hex, sizeof hex, rnd, sizeof rnd);
    // A random 12-digit hex suffix keeps runs apart, and the same folder keeps the final rename on
    // one filesystem.
    const fs::path fresh = dir / ("." + exe.filename().string() + ".new-" + hex);
    struct Cleanup {
        const fs::path& p;
        bool armed = true;
        ~Cleanup() {
            std::error_code e;
            if (armed) fs::remove(p, e);
        }
    } cleanup{fresh};

#ifndef _WIN32
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0)
        return fail(kIoError, io_text("cannot read", exe, {errno, std::generic_category()}));
    mode_t mode = (st.st_mode & 07777) | S_IXUSR;
    // Adds execute wherever read is set: a 0644 file becomes 0744 with the owner bit, then 0755.
    mode |= (mode & 0044) >> 2;  // executable wherever readable
    // O_EXCL refuses an existing file, and 0600 keeps the half-written file private until fchmod
    // sets the final mode.
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(kIoError, io_text("cannot create", fresh, {errno, std::generic_category()}));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0 && !err) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else p += n, left -= static_cast<std::size_t>(n);
    }
    if (!err && ::fchmod(fd, mode) != 0) err = errno;
    // The bytes reach the disk before the rename makes them the executable.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) return fail(kIoError, io_text("cannot write", fresh, {err, std::generic_category()}));

    // Keep the old file under the leftover name while the path still holds it.
    fs::remove(old, ec);
    if (ec) return fail(kIoError, io_text("cannot remove", old, ec));
    // A hard link keeps the old content without copying; copy_file is the fallback when linking
    // fails.
    if (::link(exe.c_str(), old.c_str()) != 0) {
        fs::copy_file(exe, old, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(kIoError, io_text("cannot keep the old executable as", old, ec));
    }
    if (::rename(fresh.c_str(), exe.c_str()) != 0)
        return fail(kIoError, io_text("cannot replace", exe, {errno, std::generic_category()}));
#else
    TRY(write_file(fresh, bytes));
    fs::remove(old, ec);
    if (ec) return fail(kIoError, io_text("cannot remove", old, ec));
    // A running executable cannot be overwritten here, only renamed.
    fs::rename(exe, old, ec);
    if (ec) return fail(kIoError, io_text("cannot move aside", exe, ec));
    fs::rename(fresh, exe, ec);
    if (ec) {
        std::error_code back;
        fs::rename(old, exe, back);
        return fail(kIoError, io_text("cannot replace", exe, ec));
    }
#endif
    cleanup.armed = false;
    return {};
}

}  // namespace hl::update
