// The lock that keeps a second program off a profile where no session bus
// can tell the two apart: a file in the data folder, locked while the
// process lives. The kernel drops the lock when the process ends, however it
// ends, so a crash leaves nothing behind.
#pragma once

#include <chrono>
#include <string>

namespace hl {

enum class LockState {
    Held,     // this process holds it now
    Busy,     // another process holds it
    Unusable  // no file to lock (no data folder, a read-only one): nothing is guarded
};

class InstanceLock {
public:
    // Takes the lock on `path` (its folder is made, private, when missing)
    // and keeps it until the process ends. A holder that says it is closing
    // is waited for, up to `wait_for_closing`.
    static InstanceLock take(const std::string& path, std::chrono::milliseconds wait_for_closing);

    LockState state() const { return state_; }
    const std::string& error() const { return error_; }  // why it is unusable

    // Tells a start that finds the lock taken that this process is on its
    // way out (its window is gone), so that it waits instead of giving up.
    void say_closing() const;

private:
    LockState state_ = LockState::Unusable;
    std::string error_;
    int fd_ = -1;  // open, never closed, while held
};

}  // namespace hl
