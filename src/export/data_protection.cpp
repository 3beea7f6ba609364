#include "export/data_protection.hpp"

#include "export/secure_file.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace hl::protection {

namespace {

constexpr char kMagic[] = "HLDP1";  // format tag, bound as associated data
constexpr size_t kMagicLen = sizeof(kMagic) - 1;
constexpr size_t kSecretLen = 32;
constexpr const char* kSecretFile = "user_protection.secret";

std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = securefile::home_dir();
    return home.empty() ? std::string() : home + "/.config";
}

std::string read_machine_id() {
    for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string text;
        if (securefile::read_all(p, text)) continue;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (!text.empty()) return text;
    }
    return {};
}

// Reads the per-user secret; creates it when `create` and there is none.
Result load_secret(const Binding& b, bool create) {
    std::string secret;
    auto err = securefile::read_all(b.secret_path, secret);
    if (err && create) {
        std::string dir = b.secret_path.substr(0, b.secret_path.rfind('/'));
        if (auto e = securefile::make_private_dirs(dir)) return {false, {}, "cannot create secret folder: " + *e};
        std::string fresh(kSecretLen, '\0');
        randombytes_buf(fresh.data(), fresh.size());
        auto made = securefile::create_exclusive(b.secret_path, fresh);
        sodium_memzero(fresh.data(), fresh.size());
        if (made.outcome == securefile::CreateOutcome::Failed)
            return {false, {}, "cannot write user secret: " + made.error};
        err = securefile::read_all(b.secret_path, secret);
    }
    if (err) return {false, {}, "cannot read user secret: " + *err};
    if (secret.size() != kSecretLen) return {false, {}, "user secret is malformed"};
    return {true, std::move(secret), {}};
}

void derive_key(const Binding& b, const std::string& secret, unsigned char key[32]) {
    const std::string context =
        std::string(kMagic) + '\0' + b.machine_id + '\0' + std::to_string(b.uid);
    crypto_generichash(key, 32, reinterpret_cast<const unsigned char*>(context.data()), context.size(),
                       reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
}

}  // namespace

Result current_binding(const std::string& identifier, Binding& out) {
    std::string base = config_home();
    if (base.empty()) return {false, {}, "configuration folder unavailable"};
    std::string machine = read_machine_id();
    if (machine.empty()) return {false, {}, "machine id unavailable"};
    out = {base + "/" + identifier + "/" + kSecretFile, machine, static_cast<unsigned>(::getuid())};
    return {true, {}, {}};
}

Result protect(const Binding& b, const std::string& plain) {
    if (sodium_init() < 0) return {false, {}, "crypto library unavailable"};
    Result secret = load_secret(b, true);
    if (!secret.ok) return secret;
    unsigned char key[32];
    derive_key(b, secret.bytes, key);
    sodium_memzero(secret.bytes.data(), secret.bytes.size());

    constexpr size_t nonce_len = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    std::string out(kMagicLen + nonce_len + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    std::copy(kMagic, kMagic + kMagicLen, p);
    randombytes_buf(p + kMagicLen, nonce_len);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(p + kMagicLen + nonce_len, &written,
                                               reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), p,
                                               kMagicLen, nullptr, p + kMagicLen, key);
    sodium_memzero(key, sizeof key);
    out.resize(kMagicLen + nonce_len + written);
    return {true, std::move(out), {}};
}

Result unprotect(const Binding& b, const std::string& sealed) {
    if (sodium_init() < 0) return {false, {}, "crypto library unavailable"};
    constexpr size_t nonce_len = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr size_t overhead = kMagicLen + nonce_len + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (sealed.size() < overhead || sealed.compare(0, kMagicLen, kMagic) != 0)
        return {false, {}, "not a protected blob"};
    Result secret = load_secret(b, false);
    if (!secret.ok) return secret;
    unsigned char key[32];
    derive_key(b, secret.bytes, key);
    sodium_memzero(secret.bytes.data(), secret.bytes.size());

    const auto* p = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - overhead, '\0');
    unsigned long long len = 0;
    int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &len,
                                                        nullptr, p + kMagicLen + nonce_len,
                                                        sealed.size() - kMagicLen - nonce_len, p, kMagicLen,
                                                        p + kMagicLen, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) return {false, {}, "protected blob does not open for this user and machine"};
    plain.resize(len);
    return {true, std::move(plain), {}};
}

}  // namespace hl::protection
