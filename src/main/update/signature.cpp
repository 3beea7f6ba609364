/*
 * Checks a downloaded asset against a detached Ed25519 signature published as another asset of the
 * same release, named after it with .sig appended, so "x.zip" needs "x.zip.sig". The signature
 * file is fetched under the same deadline with a 4096-byte cap and trimmed. It must then decode as
 * strict standard Base64 to exactly crypto_sign_BYTES with nothing left over. The verified message
 * is built by signed_release_text, not taken from the raw asset bytes.
 */
#include "main/update/signature.hpp"

#include "export/output_path.hpp"
#include "main/update/failure.hpp"

#include <sodium.h>

#include <algorithm>

namespace hl::update {

namespace {

constexpr std::size_t kMaxSignatureBytes = 4096;

}  // namespace

Result<void> verify_signature(const Facility& f, Clock::time_point deadline, const Release& release, const Asset& asset,
                              std::string_view bytes) {
    const std::string sig_name = asset.name + ".sig";
    auto it = std::find_if(release.assets.begin(), release.assets.end(),
                           [&](const Asset& a) { return a.name == sig_name; });
    if (it == release.assets.end())
        return fail(kSignatureError, "release has no signature `" + sig_name + "` for `" + asset.name + "`");
    Response r =
        TRY(http_get(f, deadline, it->url, "application/octet-stream", kMaxSignatureBytes, Kind::small_file, nullptr));
    if (!success(r.status))
        return fail(kNetworkError, "Download request failed with status: " + std::to_string(r.status));
    std::string text = exportfs::trim_white_space(r.body);
    unsigned char sig[crypto_sign_BYTES];
    size_t sig_len = 0;
    const char* end = nullptr;
    // end must reach the trimmed text's end, so trailing characters after a valid signature are
    // refused.
    if (sodium_base642bin(sig, sizeof sig, text.data(), text.size(), nullptr, &sig_len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sig_len != sizeof sig || end != text.data() + text.size())
        return fail(kSignatureError, "`" + sig_name + "` does not hold a Base64 Ed25519 signature");
    // The signature covers the version and the name too: an older signed
    // build served under a newer tag, or under another name, does not verify.
    const std::string message = signed_release_text(release.version, asset.name, bytes);
    // The key is the 32 bytes that build decoded into the facility.
    if (crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                    f.public_key.data()) != 0)
        return fail(kSignatureError, "signature of `" + asset.name + "` for version " + release.version +
                                     " does not verify against the publisher key");
    return {};
}

std::string signed_release_text(std::string_view version, std::string_view asset_name, std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    // Hashing first keeps the signed message short and fixed in shape whatever the asset's size.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * sizeof digest + 1];
    // sodium_bin2hex writes lower-case digits plus a terminator, hence 2 × 32 + 1 bytes.
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    std::string text = "hearthlog release signature v1\nversion: ";
    text += version;
    text += "\nasset: ";
    text += asset_name;
    text += "\nsha256: ";
    text += hex;
    text += "\n";
    return text;
}

}  // namespace hl::update
