// The lock that keeps a second program off a profile where no session bus
// can tell the two apart: a file in the data folder, locked while the
// process lives. The kernel drops the lock when the process ends, however it
// ends, so a crash leaves nothing behind.
#pragma once

#include <string>

namespace hl::shell {

enum class LockState {
    Held,     // this process holds it now
    Busy,     // another process holds it
    Unusable  // no file to lock (no data folder, a read-only one): nothing is guarded
};

struct InstanceLock {
    LockState state = LockState::Unusable;
    std::string error;  // why it is unusable
};

// Takes the lock on `path` (its folder is made, private, when missing) and
// keeps it until the process ends.
InstanceLock take_instance_lock(const std::string& path);

}  // namespace hl::shell
