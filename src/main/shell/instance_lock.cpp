/*
 * Makes the lock file's private folder, opens the file and tries a non-blocking exclusive flock,
 * reporting Held, Busy, or Unusable with an error text. A held descriptor is never closed, so the
 * lock lasts until the process ends.
 */
#include "instance_lock.hpp"

#include "export/secure_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace hl::shell {

InstanceLock take_instance_lock(const std::string& path) {
    InstanceLock out;
    std::string folder = std::filesystem::path(path).parent_path().string();
    // On failure the state stays Unusable.
    if (auto err = securefile::make_private_dirs(folder)) {
        out.error = "cannot create " + folder + ": " + *err;
        return out;
    }
    // Close-on-exec: the web engine's helpers must not keep the lock alive.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        out.error = "cannot open " + path + ": " + std::strerror(errno);
        return out;
    }
    int rc;
    // Retried on EINTR, so a signal is not taken for a failure.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        out.state = LockState::Held;  // the descriptor stays open on purpose
        return out;
    }
    int why = errno;
    ::close(fd);
    // Any other errno leaves the lock Unusable.
    if (why == EWOULDBLOCK) {
        out.state = LockState::Busy;
    } else {
        out.error = "cannot lock " + path + ": " + std::strerror(why);
    }
    return out;
}

}  // namespace hl::shell
