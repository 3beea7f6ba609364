#include "backup_export.hpp"

#include "output_path.hpp"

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

// Creates the temporary file with the permissions a plain new file would get.
int make_temp(std::string& name) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int fd = ::mkstemp(name.data());
    if (fd >= 0) ::fchmod(fd, 0666 & ~mask);
    return fd;
}

WriteResult write_failed(int err) { return {false, {}, std::string("backup write failed: ") + std::strerror(err)}; }

}  // namespace

WriteResult export_backup_json(const ExportBackupArgs& args) {
    auto resolved = exportfs::resolve_output_path(args.fileName, "json");
    if (!resolved.path) return {false, {}, resolved.error};
    const std::string& path = *resolved.path;
    if (auto err = exportfs::ensure_output_dir(path)) return {false, {}, *err};

    // A link is written through, as opening the path would do.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }

    // An existing target must be a file we may write: refuse as a direct write would.
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode)) return write_failed(EISDIR);
        if (::access(target.c_str(), W_OK) != 0) return write_failed(errno);
    }

    std::string tmp = folder_of(target) + "/.hearthlog-backup-XXXXXX";
    int fd = make_temp(tmp);
    if (fd < 0) return write_failed(errno);
    int err = 0;
    size_t done = 0;
    while (done < args.json.size()) {
        ssize_t w = ::write(fd, args.json.data() + done, args.json.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err = w < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && existed && S_ISREG(st.st_mode)) ::chmod(tmp.c_str(), st.st_mode & 07777);
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        return write_failed(err);
    }
    return {true, path, {}};
}

CommandResult cmd_export_backup_json(const Call& call) {
    auto args = decode_arg<ExportBackupArgs>(call, "args");
    auto r = export_backup_json(args);
    return r.ok ? CommandResult::string(exportfs::lossy_utf8(r.path)) : CommandResult::error(r.error);
}

}  // namespace hl::backup
