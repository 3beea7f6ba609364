#include "export/device_key.hpp"

#include "export/base64.hpp"
#include "export/data_protection.hpp"
#include "export/output_path.hpp"
#include "export/secure_file.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>

namespace hl::devicekey {

namespace {

constexpr size_t kSeedLen = crypto_sign_SEEDBYTES;

KeyResult fail(std::string text) { return {false, {}, std::move(text)}; }

KeyResult from_seed(const unsigned char* seed) {
    KeyResult r{true, {}, {}};
    crypto_sign_seed_keypair(r.key.public_key.data(), r.key.secret.data(), seed);
    return r;
}

// Fills `out` from the kernel's random source; false when it cannot give every byte.
bool os_random(unsigned char* out, size_t len, int& err) {
    size_t done = 0;
    while (done < len) {
        ssize_t r = ::getrandom(out + done, len - done, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

KeyResult make_key(const AppHandle& app, const std::string& path, bool& exists) {
    unsigned char seed[kSeedLen];
    int err = 0;
    if (!os_random(seed, sizeof seed, err))
        return fail("cannot write signing key: random source failed: " + std::string(std::strerror(err)));
    protection::Binding binding;
    protection::Result bound = protection::current_binding(app.identifier, binding);
    protection::Result sealed =
        bound.ok ? protection::protect(binding, std::string(reinterpret_cast<char*>(seed), sizeof seed)) : bound;
    if (!sealed.ok) {
        sodium_memzero(seed, sizeof seed);
        return fail("cannot write signing key: " + sealed.error);
    }
    auto made = securefile::create_exclusive(path, b64::encode(sealed.bytes));
    if (made.outcome == securefile::CreateOutcome::Exists) {
        sodium_memzero(seed, sizeof seed);
        exists = true;  // another writer got there first: use its key
        return fail({});
    }
    if (made.outcome == securefile::CreateOutcome::Failed) {
        sodium_memzero(seed, sizeof seed);
        return fail("cannot write signing key: " + made.error);
    }
    KeyResult r = from_seed(seed);
    sodium_memzero(seed, sizeof seed);
    return r;
}

KeyResult load_key(const AppHandle& app, const std::string& path) {
    std::string text;
    if (auto err = securefile::read_all(path, text)) return fail("cannot read signing key: " + *err);
    if (!exportfs::is_utf8(text)) return fail("cannot read signing key: stream did not contain valid UTF-8");
    b64::Decoded decoded = b64::decode(exportfs::trim_white_space(text));
    sodium_memzero(text.data(), text.size());
    if (!decoded.ok) return fail("stored signing key decode failed: " + decoded.error);
    std::string seed = std::move(decoded.bytes);
    if (seed.size() != kSeedLen) {
        protection::Binding binding;
        protection::Result opened = protection::current_binding(app.identifier, binding);
        if (opened.ok) opened = protection::unprotect(binding, seed);
        sodium_memzero(seed.data(), seed.size());
        if (!opened.ok || opened.bytes.size() != kSeedLen) {
            sodium_memzero(opened.bytes.data(), opened.bytes.size());
            return fail("stored signing key length is invalid");
        }
        seed = std::move(opened.bytes);
    }
    KeyResult r = from_seed(reinterpret_cast<const unsigned char*>(seed.data()));
    sodium_memzero(seed.data(), seed.size());
    return r;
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

KeyResult load_or_create_device_key(const AppHandle& app) {
    if (sodium_init() < 0) return fail("cannot read signing key: crypto library unavailable");
    const std::string data_dir = app_data_dir(app);
    if (data_dir.empty() || app.identifier.empty()) return fail("app data dir unavailable: unknown path");
    const std::string dir = data_dir + "/security";
    if (auto err = securefile::make_private_dirs(dir)) return fail("cannot create security dir: " + *err);
    const std::string path = dir + "/device_ed25519.key";

    // Only a file that is surely absent is made anew; anything else is read,
    // so an existing key is never written over.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        bool exists = false;
        KeyResult made = make_key(app, path, exists);
        if (!exists) return made;
    }
    return load_key(app, path);
}

}  // namespace hl::devicekey
