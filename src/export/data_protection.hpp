// Per-user data protection for small secrets on Linux.
//
// A secret is sealed with XChaCha20-Poly1305 under a key derived from a
// per-user random secret (kept in the user's configuration folder, mode 0600,
// apart from the application's data folder), the machine id and the user id.
// A sealed blob copied to another account or machine does not open, and any
// change to it is detected. It does not protect against the same user's own
// processes or against root, who can read the secret.
#pragma once

#include "model/result.hpp"

#include <string>

namespace hl::protection {

// What a sealed blob is bound to.
struct Binding {
    std::string secret_path;  // the per-user secret file
    std::string machine_id;
    unsigned uid = 0;
};

// The binding of the current user on this machine, with the secret in the
// folder `identifier` of the user's configuration folder; error when that
// folder or the machine id cannot be determined.
Result<Binding> current_binding(const std::string& identifier);

// The sealed bytes of `plain`, creating the per-user secret when there is none
// yet. The sealed form is never 32 bytes long.
Result<std::string> protect(const Binding& binding, const std::string& plain);

// The opened bytes of a sealed blob; fails on any change, another secret,
// machine or user.
Result<std::string> unprotect(const Binding& binding, const std::string& sealed);

}  // namespace hl::protection
