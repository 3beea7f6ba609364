#include "export/device_key.hpp"

#include "export/base64.hpp"
#include "export/data_protection.hpp"
#include "export/output_path.hpp"
#include "export/secure_file.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>

namespace hl::devicekey {

namespace {

constexpr size_t kSeedLen = crypto_sign_SEEDBYTES;
// Far above any key file: a protected seed is about a hundred characters.
constexpr size_t kMaxKeyFileBytes = 64 << 10;

DeviceKey from_seed(const unsigned char* seed) {
    DeviceKey key{};
    crypto_sign_seed_keypair(key.public_key.data(), key.secret.data(), seed);
    return key;
}

// Fills `out` from the kernel's random source; the error number when it cannot give every byte.
Result<void, int> os_random(unsigned char* out, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t r = ::getrandom(out + done, len - done, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Err{errno};
        }
        done += static_cast<size_t>(r);
    }
    return {};
}

// The seed sealed, or a sealed seed opened, for the current user on this machine.
Result<std::string> seal(const AppHandle& app, const std::string& seed) {
    protection::Binding binding = TRY(protection::current_binding(app.identifier));
    return protection::protect(binding, seed);
}
Result<std::string> unseal(const AppHandle& app, const std::string& sealed) {
    protection::Binding binding = TRY(protection::current_binding(app.identifier));
    return protection::unprotect(binding, sealed);
}

// The key made and stored, or nothing when another writer stored one first
// (then its key is to be read), or the error text.
Result<std::optional<DeviceKey>> make_key(const AppHandle& app, const std::string& path) {
    unsigned char seed[kSeedLen];
    if (auto filled = os_random(seed, sizeof seed); !filled)
        return Err{"cannot write signing key: random source failed: " + std::string(std::strerror(filled.error()))};
    auto sealed = seal(app, std::string(reinterpret_cast<char*>(seed), sizeof seed));
    if (!sealed) {
        sodium_memzero(seed, sizeof seed);
        return Err{"cannot write signing key: " + sealed.error()};
    }
    auto made = securefile::create_exclusive(path, b64::encode(sealed.value()));
    if (!made) {
        sodium_memzero(seed, sizeof seed);
        return Err{"cannot write signing key: " + made.error()};
    }
    std::optional<DeviceKey> key;
    if (made.value()) key = from_seed(seed);  // else another writer got there first: its key is read
    sodium_memzero(seed, sizeof seed);
    return key;
}

Result<DeviceKey> load_key(const AppHandle& app, const std::string& path) {
    auto read = securefile::read_small_file(path, kMaxKeyFileBytes);
    if (!read) return Err{"cannot read signing key: " + read.error()};
    std::string text = read.release_value();
    if (!exportfs::is_utf8(text)) return Err{"cannot read signing key: stream did not contain valid UTF-8"};
    auto decoded = b64::decode(exportfs::trim_white_space(text));
    sodium_memzero(text.data(), text.size());
    if (!decoded) return Err{"stored signing key decode failed: " + decoded.error()};
    std::string seed = decoded.release_value();
    if (seed.size() != kSeedLen) {
        auto opened = unseal(app, seed);
        sodium_memzero(seed.data(), seed.size());
        if (!opened || opened.value().size() != kSeedLen) {
            if (opened) sodium_memzero(opened.value().data(), opened.value().size());
            return Err{"stored signing key length is invalid"};
        }
        seed = opened.release_value();
    }
    DeviceKey key = from_seed(reinterpret_cast<const unsigned char*>(seed.data()));
    sodium_memzero(seed.data(), seed.size());
    return key;
}

}  // namespace

std::string app_data_dir(const AppHandle& app) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home = securefile::home_dir();
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/" + app.identifier;
}

Result<DeviceKey> load_or_create_device_key(const AppHandle& app) {
    if (sodium_init() < 0) return Err{"cannot read signing key: crypto library unavailable"};
    const std::string data_dir = app_data_dir(app);
    if (data_dir.empty() || app.identifier.empty()) return Err{"app data dir unavailable: unknown path"};
    const std::string dir = data_dir + "/security";
    if (auto made = securefile::make_private_dirs(dir); !made)
        return Err{"cannot create security dir: " + made.error()};
    const std::string path = dir + "/device_ed25519.key";

    // Only a file that is surely absent is made anew; anything else is read,
    // so an existing key is never written over.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (std::optional<DeviceKey> made = TRY(make_key(app, path))) return *made;
    }
    return load_key(app, path);
}

}  // namespace hl::devicekey
