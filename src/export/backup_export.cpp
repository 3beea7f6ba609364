#include "backup_export.hpp"

#include "output_path.hpp"
#include "secure_file.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl::backup {

namespace {

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

WriteResult write_failed(int err) { return {false, {}, std::string("backup write failed: ") + std::strerror(err)}; }

// Creates or empties the file and writes into it.
int write_in_place(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int err = securefile::write_all(fd, bytes);
    if (::close(fd) != 0 && !err) err = errno;
    return err;
}

// Makes a new, empty file beside `path` under a fresh name, with the
// permissions a new file gets (the kernel applies the umask); -1 on failure.
int open_temporary(const std::string& path, std::string& tmp) {
    if (sodium_init() < 0) {
        errno = EIO;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[6];
        randombytes_buf(r, sizeof r);
        static constexpr char digits[] = "0123456789abcdef";
        tmp = folder_of(path) + "/.hearthlog-backup-";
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
// `created` tells whether the temporary file could be made at all.
int write_by_rename(const std::string& path, const std::string& bytes, const struct stat* existing, bool& created) {
    std::string tmp;
    int fd = open_temporary(path, tmp);
    created = fd >= 0;
    if (fd < 0) return errno;
    // The replaced file's permissions carry over.
    if (existing) ::fchmod(fd, existing->st_mode & 07777);
    int err = securefile::write_all(fd, bytes);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) ::unlink(tmp.c_str());
    return err;
}

}  // namespace

WriteResult export_backup_json(const ExportBackupArgs& args) {
    auto resolved = exportfs::resolve_output_path(args.fileName, "json");
    if (!resolved.path) return {false, {}, resolved.error};
    const std::string& path = *resolved.path;
    if (auto err = exportfs::ensure_output_dir(path)) return {false, {}, *err};
    // Cut short at a NUL, the name would land on another file.
    if (path.find('\0') != std::string::npos)
        return {false, {}, std::string("backup write failed: ") + exportfs::kNulInPath};

    // A link is written through, as opening the path would do.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    int err = 0;
    if (exists && S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (exists && !S_ISREG(st.st_mode)) {
        err = write_in_place(target, args.json);  // a device or pipe is written, never replaced
    } else if (exists && ::access(target.c_str(), W_OK) != 0) {
        err = errno;  // a read-only file stays read-only
    } else {
        bool created = false;
        err = write_by_rename(target, args.json, exists ? &st : nullptr, created);
        // A writable file in a folder that takes no new files: write it in place.
        if (!created && exists && (err == EACCES || err == EPERM)) err = write_in_place(target, args.json);
    }
    if (err) return write_failed(err);
    return {true, path, {}};
}

CommandResult cmd_export_backup_json(const Call& call) {
    auto args = decode_arg<ExportBackupArgs>(call, "args");
    auto r = export_backup_json(args);
    return r.ok ? CommandResult::string(exportfs::lossy_utf8(r.path)) : CommandResult::error(r.error);
}

}  // namespace hl::backup
