/*
 * Takes an exclusive, non-blocking flock on a file in a private data folder, and keeps the
 * descriptor open while it is held, so the lock lives as long as the process. The file's content
 * is a one-line signal between processes. A holder on its way out writes "closing\n" through
 * say_closing. A start that finds the lock busy retries every 50 ms while it still reads that
 * text, until the wait runs out. A new holder empties the file first, so a stale signal never
 * makes a later start wait.
 */
#include "main/instance_lock.hpp"

#include "export/secure_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

namespace hl {

namespace {

constexpr std::string_view kClosing = "closing\n";

// 0, or the error number; EWOULDBLOCK when another process holds it.
int try_lock(int fd) {
    // EINTR only means a signal cut the call short, so it is retried; any other error, EWOULDBLOCK
    // included, is returned.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

bool holder_is_closing(int fd) {
    char text[16] = {};
    ssize_t n = ::pread(fd, text, sizeof text, 0);
    // Only exactly the eight bytes of kClosing count; an empty file, a short read or a failed read
    // (n is -1) means "not closing".
    return n == static_cast<ssize_t>(kClosing.size()) && std::string_view(text, n) == kClosing;
}

}  // namespace

InstanceLock InstanceLock::take(const std::string& path, std::chrono::milliseconds wait_for_closing) {
    InstanceLock out;
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (auto made = securefile::make_private_dirs(folder); !made) {
        out.error_ = "cannot create " + folder + ": " + made.error();
        return out;
    }
    // Close-on-exec: the web engine's helpers must not keep the lock alive.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        out.error_ = "cannot open " + path + ": " + std::strerror(errno);
        return out;
    }
    auto deadline = std::chrono::steady_clock::now() + wait_for_closing;
    int rc = try_lock(fd);
    // A busy lock whose file is empty is reported Busy at once; a zero wait gives a single
    // attempt.
    while (rc == EWOULDBLOCK && holder_is_closing(fd) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rc = try_lock(fd);
    }
    if (rc == 0) {
        (void)::ftruncate(fd, 0);  // whatever the last holder said is over
        out.state_ = LockState::Held;
        out.fd_ = fd;
        return out;
    }
    ::close(fd);
    // Any other error leaves state_ Unusable, with error_ giving the reason.
    if (rc == EWOULDBLOCK) {
        out.state_ = LockState::Busy;
    } else {
        out.error_ = "cannot lock " + path + ": " + std::strerror(rc);
    }
    return out;
}

void InstanceLock::say_closing() const {
    if (fd_ >= 0) (void)::pwrite(fd_, kClosing.data(), kClosing.size(), 0);  // the file was empty
}

}  // namespace hl
