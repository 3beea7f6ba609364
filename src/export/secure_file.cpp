#include "export/secure_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl::securefile {

namespace {

std::string sys_error(int err) { return std::strerror(err); }

int error_number(const Result<void, int>& r) { return r ? 0 : r.error(); }

std::string parent_of(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return {};
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

Result<void, int> make_dirs(const std::string& dir, mode_t mode) {
    if (dir.empty()) return {};
    if (::mkdir(dir.c_str(), mode) == 0) return {};
    int err = errno;
    if (err == ENOENT) {
        std::string parent = parent_of(dir);
        if (!parent.empty() && parent != dir && parent != "." && parent != "/") {
            TRY(make_dirs(parent, mode));
            if (::mkdir(dir.c_str(), mode) == 0) return {};
            err = errno;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return Err{err};
}

Result<void> make_private_dirs(const std::string& dir) {
    if (auto made = make_dirs(dir, 0700); !made) return Err{sys_error(made.error())};
    return {};
}

Result<void, int> write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return Err{errno};
        if (w == 0) return Err{EIO};
        done += static_cast<size_t>(w);
    }
    return {};
}

namespace {

// Writes `bytes` to a new file beside `path` (mode 0600), flushed and closed;
// its name in `tmp`. On failure nothing is left behind.
Result<void> write_temporary(const std::string& path, std::string_view bytes, std::string& tmp) {
    tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return Err{sys_error(errno)};
    int err = error_number(write_all(fd, bytes));
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        return Err{sys_error(err)};
    }
    return {};
}

// Flushes the folder holding `path`, so that a new entry in it lasts.
void sync_folder_of(const std::string& path) {
    int dfd = ::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

Result<bool> create_exclusive(const std::string& path, std::string_view bytes) {
    std::string tmp;
    TRY(write_temporary(path, bytes, tmp));
    // A hard link never replaces its target; the temporary name goes afterwards.
    int rc = ::link(tmp.c_str(), path.c_str());
    int err = errno;
    if (rc != 0 && (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV)) {
        // No hard links on this file system: rename, but only into an empty place.
        rc = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        err = errno;
    }
    ::unlink(tmp.c_str());
    if (rc != 0) {
        if (err == EEXIST) return false;
        return Err{sys_error(err)};
    }
    sync_folder_of(path);
    return true;
}

Result<void> replace_entry(const std::string& path, std::string_view bytes) {
    std::string tmp;
    TRY(write_temporary(path, bytes, tmp));
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return Err{sys_error(err)};
    }
    sync_folder_of(path);
    return {};
}

namespace {

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

using Replaced = Result<void, ReplaceError>;

// Success when `err` is 0, else the failure of the step that gave it.
Replaced replaced(int err, bool opened) {
    if (err) return Err{ReplaceError{err, opened}};
    return {};
}

// Empties the existing file and writes into it. The open never waits (a pipe
// with no reader, a device); what it opened must be a regular file.
Replaced write_in_place(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return replaced(errno, false);
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!err && !S_ISREG(st.st_mode)) err = kNotRegularFile;
    if (err) {
        ::close(fd);
        return replaced(err, false);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) err = errno;
    if (!err) err = error_number(write_all(fd, bytes));
    if (::close(fd) != 0 && !err) err = errno;
    return replaced(err, true);
}

// Makes a new, empty file beside `path` under a fresh name, with the
// permissions a new file gets (the kernel applies the umask); -1 on failure.
int open_temporary(const std::string& path, std::string_view prefix, std::string& tmp) {
    if (sodium_init() < 0) {
        errno = EIO;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[6];
        randombytes_buf(r, sizeof r);
        static constexpr char digits[] = "0123456789abcdef";
        tmp = folder_of(path) + "/";
        tmp += prefix;
        for (unsigned char b : r) {
            tmp += digits[b >> 4];
            tmp += digits[b & 15];
        }
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes a temporary file beside `path` and renames it over `path` once whole.
Replaced write_by_rename(const std::string& path, std::string_view bytes, std::string_view prefix,
                         const struct stat* existing) {
    std::string tmp;
    int fd = open_temporary(path, prefix, tmp);
    if (fd < 0) return replaced(errno, false);
    // The replaced file's permissions carry over.
    if (existing) ::fchmod(fd, existing->st_mode & 07777);
    int err = error_number(write_all(fd, bytes));
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) ::unlink(tmp.c_str());
    return replaced(err, true);
}

}  // namespace

Result<void, ReplaceError> replace_file(const std::string& path, std::string_view bytes, std::string_view temp_prefix) {
    // A link is written through, as opening the path would do.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return replaced(EISDIR, false);
    // A pipe, socket or device is never opened: it could wait for ever, or take the bytes and keep nothing.
    if (exists && !S_ISREG(st.st_mode)) return replaced(kNotRegularFile, false);
    if (exists && ::access(target.c_str(), W_OK) != 0) return replaced(errno, false);
    Replaced r = write_by_rename(target, bytes, temp_prefix, exists ? &st : nullptr);
    // A writable file in a folder that takes no new files: write it in place.
    if (!r && !r.error().opened && exists && (r.error().error == EACCES || r.error().error == EPERM))
        return write_in_place(target, bytes);
    return r;
}

Result<std::string> read_all(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Err{sys_error(errno)};
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return Err{sys_error(err)};
        }
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return out;
}

Result<std::string> read_small_file(const std::string& path, size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A socket cannot be opened at all.
    if (fd < 0) return Err{errno == ENXIO ? std::string(kNotRegularFileText) : sys_error(errno)};
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = sys_error(errno);
    else if (S_ISDIR(st.st_mode))
        why = sys_error(EISDIR);
    else if (!S_ISREG(st.st_mode))
        why = kNotRegularFileText;
    else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
        why = sys_error(EFBIG);
    std::string out;
    if (why.empty()) {
        // Up to one byte past the limit, so that a file grown since is caught.
        out.resize(limit + 1);
        size_t done = 0;
        while (done < out.size()) {
            ssize_t r = ::read(fd, out.data() + done, out.size() - done);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                why = sys_error(errno);
                break;
            }
            if (r == 0) break;
            done += static_cast<size_t>(r);
        }
        if (why.empty() && done > limit) why = sys_error(EFBIG);
        out.resize(done);
    }
    ::close(fd);
    if (!why.empty()) {
        sodium_memzero(out.data(), out.size());
        return Err{why};
    }
    return out;
}

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return {};
}

}  // namespace hl::securefile
