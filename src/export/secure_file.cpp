#include "secure_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl::securefile {

namespace {

std::string sys_error(int err) { return std::strerror(err); }

std::string parent_of(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return {};
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

int make_dirs(const std::string& dir, mode_t mode) {
    if (dir.empty()) return 0;
    if (::mkdir(dir.c_str(), mode) == 0) return 0;
    int err = errno;
    if (err == ENOENT) {
        std::string parent = parent_of(dir);
        if (!parent.empty() && parent != dir && parent != "." && parent != "/") {
            if (int e = make_dirs(parent, mode)) return e;
            if (::mkdir(dir.c_str(), mode) == 0) return 0;
            err = errno;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return err;
}

std::optional<std::string> make_private_dirs(const std::string& dir) {
    if (int err = make_dirs(dir, 0700)) return sys_error(err);
    return std::nullopt;
}

int write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        done += static_cast<size_t>(w);
    }
    return 0;
}

CreateResult create_exclusive(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());  // mode 0600
    if (fd < 0) return {CreateOutcome::Failed, sys_error(errno)};
    int err = write_all(fd, bytes);
    bool ok = err == 0;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return {CreateOutcome::Failed, sys_error(err)};
    }
    // A hard link never replaces its target; the temporary name goes afterwards.
    int rc = ::link(tmp.c_str(), path.c_str());
    err = errno;
    if (rc != 0 && (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV)) {
        // No hard links on this file system: rename, but only into an empty place.
        rc = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        err = errno;
    }
    ::unlink(tmp.c_str());
    if (rc != 0) {
        if (err == EEXIST) return {CreateOutcome::Exists, {}};
        return {CreateOutcome::Failed, sys_error(err)};
    }
    int dfd = ::open(parent_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {CreateOutcome::Created, {}};
}

std::optional<std::string> read_all(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sys_error(errno);
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return sys_error(err);
        }
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return std::nullopt;
}

std::string home_dir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return {};
}

}  // namespace hl::securefile
