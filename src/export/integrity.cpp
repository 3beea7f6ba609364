#include "export/integrity.hpp"

#include "export/base64.hpp"
#include "export/device_key.hpp"
#include "export/output_path.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace hl::integrity {

namespace {

constexpr const char* kAlgorithm = "host-ed25519-v1";

std::string_view bytes_of(const unsigned char* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// RFC 8032 point decompression: do the 32 bytes encode a point of the curve?
bool decompresses(const std::string& key) {
    // The base point; adding it succeeds exactly when `key` decodes to a curve point.
    static const unsigned char base[32] = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                           0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                           0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
    unsigned char sum[32];
    return crypto_core_ed25519_add(sum, reinterpret_cast<const unsigned char*>(key.data()), base) == 0;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A public key as parsed once: whether it is a curve point, whether libsodium
// takes it as it is (canonical, of prime order), and OpenSSL's key, made on
// first need, for the signatures libsodium refuses on grounds that RFC 8032
// does not have.
struct ParsedKey {
    bool point = false;
    bool plain = false;
    std::once_flag made;
    PkeyPtr pkey{nullptr, &EVP_PKEY_free};
};

// One parse per distinct key; a start-up verifies many records of a few keys.
std::shared_ptr<ParsedKey> parsed_key(const std::string& key) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::shared_ptr<ParsedKey>> keys;
    constexpr size_t kMaxKeys = 256;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (auto it = keys.find(key); it != keys.end()) return it->second;
    }
    auto parsed = std::make_shared<ParsedKey>();
    parsed->point = decompresses(key);
    parsed->plain = crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key.data())) == 1;
    std::lock_guard<std::mutex> hold(lock);
    if (keys.size() >= kMaxKeys) keys.clear();
    return keys.emplace(key, parsed).first->second;
}

// The cofactorless RFC 8032 check (S below the group order, [S]B - [k]A
// encoding to R); keys of small order are not refused.
bool verifies_rfc8032(ParsedKey& parsed, const std::string& key, const std::string& sig, const std::string& payload) {
    std::call_once(parsed.made, [&] {
        parsed.pkey.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                      reinterpret_cast<const unsigned char*>(key.data()), key.size()));
    });
    if (!parsed.pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, parsed.pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) == 1;
}

// libsodium's check is the same equation with more refusals (small-order or
// non-canonical keys and R): what it accepts holds under RFC 8032, and what it
// refuses for a key and R of prime order fails there too. Only the rest goes
// to the RFC 8032 check.
bool verifies(ParsedKey& parsed, const std::string& key, const std::string& sig, const std::string& payload) {
    const auto* s = reinterpret_cast<const unsigned char*>(sig.data());
    if (crypto_sign_verify_detached(s, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                    reinterpret_cast<const unsigned char*>(key.data())) == 0)
        return true;
    if (parsed.plain && crypto_core_ed25519_is_valid_point(s) == 1) return false;
    return verifies_rfc8032(parsed, key, sig, payload);
}

}  // namespace

void to_hex(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    // OpenSSL's digest uses the processor's SHA instructions where it has them;
    // libsodium's is portable code, several times slower on a large payload.
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1 || len != sizeof digest)
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string out;
    out.reserve(64);
    to_hex(out, bytes_of(digest, sizeof digest));
    return out;
}

std::string key_fingerprint(std::string_view public_key) { return sha256_hex(public_key); }

Result<DeviceSignerInfo> get_device_signer_info(const AppHandle& app) {
    devicekey::DeviceKey key = TRY(devicekey::load_or_create_device_key(app));
    auto pk = bytes_of(key.public_key.data(), key.public_key.size());
    sodium_memzero(key.secret.data(), key.secret.size());
    return DeviceSignerInfo{kAlgorithm, key_fingerprint(pk), b64::encode(pk)};
}

Result<IntegritySignature> sign_integrity_payload(const AppHandle& app, const SignIntegrityPayloadArgs& args) {
    devicekey::DeviceKey key = TRY(devicekey::load_or_create_device_key(app));
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(args.payload.data()),
                         args.payload.size(), key.secret.data());
    sodium_memzero(key.secret.data(), key.secret.size());
    auto pk = bytes_of(key.public_key.data(), key.public_key.size());
    return IntegritySignature{kAlgorithm, sha256_hex(args.payload), b64::encode(bytes_of(sig, sizeof sig)),
                              key_fingerprint(pk), b64::encode(pk)};
}

Result<IntegrityVerifyResult> verify_integrity_payload(const VerifyIntegrityPayloadArgs& args) {
    static const bool sodium_ready = sodium_init() >= 0;
    (void)sodium_ready;
    const std::string digest = sha256_hex(args.payload);

    auto decoded_key = b64::decode(exportfs::trim_white_space(args.signerPublicKey));
    if (!decoded_key) return Err{"public key decode failed: " + decoded_key.error()};
    const std::string& key = decoded_key.value();
    if (key.size() != crypto_sign_PUBLICKEYBYTES) return Err{"public key length is invalid"};
    const std::shared_ptr<ParsedKey> parsed = parsed_key(key);
    if (!parsed->point) return Err{"public key parse failed: signature error: Cannot decompress Edwards point"};

    auto decoded_sig = b64::decode(exportfs::trim_white_space(args.signature));
    if (!decoded_sig) return Err{"signature decode failed: " + decoded_sig.error()};
    const std::string& sig = decoded_sig.value();
    if (sig.size() != crypto_sign_BYTES) return Err{"signature parse failed: signature error"};

    const std::string fingerprint = key_fingerprint(key);
    IntegrityVerifyResult r{false, "", "", kAlgorithm, digest, fingerprint};
    const std::string expected =
        args.signerFingerprint ? exportfs::trim_white_space(*args.signerFingerprint) : std::string();
    if (!expected.empty() && expected != fingerprint) {
        r.code = "fingerprint-mismatch";
        r.message = "서명 공개키의 지문이 저장된 지문과 일치하지 않아요.";
    } else if (!verifies(*parsed, key, sig, args.payload)) {
        r.code = "signature-invalid";
        r.message = "서명값이 현재 payload와 맞지 않아요.";
    } else {
        r.valid = true;
        r.code = "ok";
        r.message = "Host Ed25519 서명이 확인됐어요.";
    }
    return r;
}

}  // namespace hl::integrity
