/*
 * Seals and opens small byte strings with XChaCha20-Poly1305, under a key bound to a per-user
 * secret file, the machine id and the uid. current_binding gathers those three inputs. protect
 * loads or creates the secret, derives the key with libsodium's generic hash keyed by the secret,
 * and writes the magic, a random nonce and the ciphertext. unprotect checks size and magic,
 * derives the same key without ever creating a secret, and opens the rest. Secret and key buffers
 * are wiped once used.
 */
#include "export/data_protection.hpp"

#include "export/secure_file.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace hl::protection {

namespace {

constexpr char kMagic[] = "HLDP1";  // format tag, bound as associated data
// Five bytes: the array's trailing NUL is left out of the stored prefix.
constexpr size_t kMagicLen = sizeof(kMagic) - 1;
constexpr size_t kSecretLen = 32;
constexpr const char* kSecretFile = "user_protection.secret";
// Far above the secret's size and a machine id's.
constexpr size_t kMaxReadBytes = 64 << 10;

// An XDG_CONFIG_HOME that is not absolute is ignored in favour of the home folder. The result is
// empty when neither yields a path, and current_binding turns that into an error.
std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = securefile::home_dir();
    return home.empty() ? std::string() : home + "/.config";
}

std::string read_machine_id() {
    // The first file that reads and is non-empty after stripping trailing newlines and spaces
    // wins; an unreadable or blank first file falls through to the second.
    for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        auto read = securefile::read_small_file(p, kMaxReadBytes);
        if (!read) continue;
        std::string text = read.release_value();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (!text.empty()) return text;
    }
    return {};
}

// Reads the per-user secret; creates it when `create` and there is none.
Result<std::string> load_secret(const Binding& b, bool create) {
    auto secret = securefile::read_small_file(b.secret_path, kMaxReadBytes);
    if (!secret && create) {
        // The folder is everything before the last '/', which the path from current_binding always
        // has.
        std::string dir = b.secret_path.substr(0, b.secret_path.rfind('/'));
        if (auto made = securefile::make_private_dirs(dir); !made)
            return Err{"cannot create secret folder: " + made.error()};
        std::string fresh(kSecretLen, '\0');
        randombytes_buf(fresh.data(), fresh.size());
        auto made = securefile::create_exclusive(b.secret_path, fresh);
        // The fresh secret is wiped right after the write, whether the write succeeded or not.
        sodium_memzero(fresh.data(), fresh.size());
        if (!made) return Err{"cannot write user secret: " + made.error()};
        // Reading the file back means the returned secret is whatever the file holds, including
        // one stored by another writer first.
        secret = securefile::read_small_file(b.secret_path, kMaxReadBytes);
    }
    if (!secret) return Err{"cannot read user secret: " + secret.error()};
    // A secret of the wrong size is refused, not replaced, so an existing file is never written
    // over here.
    if (secret.value().size() != kSecretLen) return Err{"user secret is malformed"};
    return secret;
}

void derive_key(const Binding& b, const std::string& secret, unsigned char key[32]) {
    // The NUL separators keep field boundaries distinct. The secret is the hash key, so the same
    // machine and uid with another secret give another key.
    const std::string context =
        std::string(kMagic) + '\0' + b.machine_id + '\0' + std::to_string(b.uid);
    crypto_generichash(key, 32, reinterpret_cast<const unsigned char*>(context.data()), context.size(),
                       reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
}

}  // namespace

Result<Binding> current_binding(const std::string& identifier) {
    std::string base = config_home();
    if (base.empty()) return Err{"configuration folder unavailable"};
    std::string machine = read_machine_id();
    if (machine.empty()) return Err{"machine id unavailable"};
    return Binding{base + "/" + identifier + "/" + kSecretFile, machine, static_cast<unsigned>(::getuid())};
}

Result<std::string> protect(const Binding& b, const std::string& plain) {
    if (sodium_init() < 0) return Err{"crypto library unavailable"};
    std::string secret = TRY(load_secret(b, true));
    unsigned char key[32];
    derive_key(b, secret, key);
    sodium_memzero(secret.data(), secret.size());

    constexpr size_t nonce_len = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    // The layout is magic (5), nonce (24), then ciphertext with a 16-byte tag. 32 plain bytes seal
    // to 77, and even empty input seals to 45.
    std::string out(kMagicLen + nonce_len + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    std::copy(kMagic, kMagic + kMagicLen, p);
    randombytes_buf(p + kMagicLen, nonce_len);
    unsigned long long written = 0;
    // The magic is passed as associated data, so changing it fails the tag as well as the prefix
    // check.
    crypto_aead_xchacha20poly1305_ietf_encrypt(p + kMagicLen + nonce_len, &written,
                                               reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), p,
                                               kMagicLen, nullptr, p + kMagicLen, key);
    sodium_memzero(key, sizeof key);
    out.resize(kMagicLen + nonce_len + written);
    return out;
}

Result<std::string> unprotect(const Binding& b, const std::string& sealed) {
    if (sodium_init() < 0) return Err{"crypto library unavailable"};
    constexpr size_t nonce_len = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr size_t overhead = kMagicLen + nonce_len + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Size and magic are checked before the secret is read, and load_secret runs without create,
    // so opening never makes a secret.
    if (sealed.size() < overhead || sealed.compare(0, kMagicLen, kMagic) != 0)
        return Err{"not a protected blob"};
    std::string secret = TRY(load_secret(b, false));
    unsigned char key[32];
    derive_key(b, secret, key);
    sodium_memzero(secret.data(), secret.size());

    const auto* p = reinterpret_cast<const unsigned char*>(sealed.data());
    // The buffer is the sealed size minus the overhead, which is exactly the plaintext length: 77
    // − 45 = 32.
    std::string plain(sealed.size() - overhead, '\0');
    unsigned long long len = 0;
    int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &len,
                                                        nullptr, p + kMagicLen + nonce_len,
                                                        sealed.size() - kMagicLen - nonce_len, p, kMagicLen,
                                                        p + kMagicLen, key);
    sodium_memzero(key, sizeof key);
    // A wrong secret, machine id or uid and any altered byte all end in this same error, since the
    // tag check does not tell them apart.
    if (rc != 0) return Err{"protected blob does not open for this user and machine"};
    plain.resize(len);
    return plain;
}

}  // namespace hl::protection
