/*
 * Tests host Ed25519 signing and verification both through the body functions and through the JSON
 * command bridge, whose answers are strings that start with "ok " or "err " followed by JSON. The
 * Integrity fixture writes a device seed into the TempHome key file; signing reads it through app,
 * while verification works only from the key and signature it is handed. The tests run the fixed
 * vectors, digests, outcome codes, small-order corner cases, error texts for malformed input,
 * lone-surrogate payloads and argument parsing. A failed check comes back as an ok answer with a
 * code, and bad input comes back as an error.
 */
#include "export/base64.hpp"
#include "export/integrity.hpp"
#include "temp_home.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <sodium.h>

namespace {

// Reads two hex digits at a time; a trailing odd digit is dropped because the loop needs i + 1 <
// size, and an empty string gives empty bytes, as for the first vector's message.
std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// Starts from an empty string so the result holds only the digits to_hex writes, which
// DigestsAndFingerprints shows are two lowercase digits per byte.
std::string hex(std::string_view bytes) {
    std::string out;
    hl::integrity::to_hex(out, bytes);
    return out;
}

// RFC 8032, section 7.1.
struct Vector {
    // Every field is hex; message may be empty, and the vectors' messages decode to 0, 1, 2 and 64
    // bytes.
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
};
constexpr Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
    {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
     "2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17a"
     "d9bef1177331a704"},
};

class Integrity : public TempHome {
protected:
    // A key file in the plain form: the Base64 of the bare seed.
    void use_seed(const char* seed_hex) { write_file(key_file(), hl::b64::encode(unhex(seed_hex))); }

    // Builds the bridge's args object from JSON-quoted fields; the fingerprint key is added only
    // when one is passed, so the null default exercises the absent-field path.
    std::string verify(const std::string& payload, const std::string& sig, const std::string& key,
                       const char* fingerprint = nullptr) {
        // The "args" object opened here is closed, together with the outer object, by the "}}"
        // appended in the call below.
        std::string args = R"({"args":{"payload":)" + hl::json::quote(payload) + R"(,"signature":)" +
                           hl::json::quote(sig) + R"(,"signerPublicKey":)" + hl::json::quote(key);
        if (fingerprint) args += R"(,"signerFingerprint":)" + hl::json::quote(fingerprint);
        return call("verify_integrity_payload", args + "}}");
    }
};

// Ed25519 signing is deterministic, so each vector's seed must reproduce its signature byte for
// byte, both from the body function and from the bridge.
TEST_F(Integrity, Rfc8032VectorsThroughTheCommands) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.seed);
        use_seed(v.seed);
        const std::string msg = unhex(v.message);
        const std::string pk = hl::b64::encode(unhex(v.public_key));
        const std::string sig = hl::b64::encode(unhex(v.signature));
        // The fingerprint is the SHA-256 hex of the raw 32 key bytes, not of their Base64 text.
        const std::string fp = hl::integrity::sha256_hex(unhex(v.public_key));

        // The body functions take any bytes; the bridge only UTF-8 texts.
        auto s = hl::integrity::sign_integrity_payload(app, {msg, std::nullopt});
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(s.value().signature, sig);
        EXPECT_EQ(s.value().signerPublicKey, pk);
        // The fingerprint is passed here, so this path also compares the given fingerprint against
        // the one computed from the key.
        auto r = hl::integrity::verify_integrity_payload({msg, sig, pk, fp});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().code, "ok");

        // Only bytes below 0x80 pass this test, so only the empty message and the one-byte 0x72
        // message reach the bridge; the vectors starting af and dd are skipped.
        bool utf8_text = true;
        for (unsigned char c : msg) utf8_text = utf8_text && c < 0x80;
        if (!utf8_text) continue;
        // The expected sign answer lists its keys in alphabetical order and repeats the payload
        // digest, the signature and the key from the body call.
        EXPECT_EQ(call("sign_integrity_payload", R"({"args":{"payload":)" + hl::json::quote(msg) + "}}"),
                  "ok {\"algorithm\":\"host-ed25519-v1\",\"payloadSha256\":\"" + hl::integrity::sha256_hex(msg) +
                      "\",\"signature\":\"" + sig + "\",\"signerFingerprint\":\"" + fp +
                      "\",\"signerPublicKey\":\"" + pk + "\"}");
        // Signer info must report the same key and fingerprint that the seed written by use_seed
        // produces.
        EXPECT_EQ(call("get_device_signer_info", "{}"),
                  "ok {\"algorithm\":\"host-ed25519-v1\",\"signerFingerprint\":\"" + fp + "\",\"signerPublicKey\":\"" +
                      pk + "\"}");
        EXPECT_EQ(verify(msg, sig, pk, fp.c_str()),
                  "ok {\"valid\":true,\"code\":\"ok\",\"message\":\"Host Ed25519 서명이 확인됐어요.\","
                  "\"algorithm\":\"host-ed25519-v1\",\"payloadSha256\":\"" +
                      hl::integrity::sha256_hex(msg) + "\",\"signerFingerprint\":\"" + fp + "\"}");
    }
}

TEST_F(Integrity, DigestsAndFingerprints) {
    // These are the standard SHA-256 digests of the empty string and of "abc".
    EXPECT_EQ(hl::integrity::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hl::integrity::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hl::integrity::key_fingerprint(unhex(kVectors[0].public_key)),
              hl::integrity::sha256_hex(unhex(kVectors[0].public_key)));
    // The explicit length of 4 keeps the leading zero byte in the view, and each byte becomes two
    // digits with its leading zero.
    EXPECT_EQ(hex(std::string_view("\x00\x0f\xf0\xff", 4)), "000ff0ff");
}

TEST_F(Integrity, VerificationOutcomes) {
    use_seed(kVectors[1].seed);
    // The payload holds a non-ASCII character and a trailing newline, so any change to its bytes
    // shows up as a failed signature.
    const std::string payload = "{\"a\":1,\"b\":\"가\"}\n";
    auto s = hl::integrity::sign_integrity_payload(app, {payload, "REC_1"});
    ASSERT_TRUE(s.ok());
    const std::string sig = s.value().signature, pk = s.value().signerPublicKey, fp = s.value().signerFingerprint;
    // An all-uppercase copy of the fingerprint, used to show that fingerprint comparison is
    // case-sensitive.
    std::string upper = fp;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string other_pk = hl::b64::encode(unhex(kVectors[0].public_key));
    const std::string other_fp = hl::integrity::sha256_hex(unhex(kVectors[0].public_key));
    // Flipping the low bit of byte 10 changes the first half of the signature, so it no longer
    // verifies.
    std::string bad_sig = hl::b64::decode(sig).value();
    bad_sig[10] ^= 1;
    bad_sig = hl::b64::encode(bad_sig);

    // fingerprint_out is always the fingerprint computed from key, never the supplied one; the
    // cases show that absent, empty or blank fingerprints are skipped, that whitespace around the
    // fingerprint, signature and key is trimmed while the payload is not, and that a fingerprint
    // mismatch is reported before the signature is checked.
    struct Case {
        std::string payload, sig, key;
        std::optional<std::string> fingerprint;
        std::string code, fingerprint_out;
    } cases[] = {
        {payload, sig, pk, std::nullopt, "ok", fp},
        {payload, sig, pk, "", "ok", fp},
        {payload, sig, pk, " \t\n", "ok", fp},
        {payload, sig, pk, "  " + fp + "\n", "ok", fp},
        {payload, " " + sig + "\r\n", "\n" + pk + " ", fp, "ok", fp},
        {payload, sig, pk, upper, "fingerprint-mismatch", fp},
        {payload, bad_sig, pk, other_fp, "fingerprint-mismatch", fp},
        {payload, bad_sig, pk, fp, "signature-invalid", fp},
        {payload.substr(0, payload.size() - 1), sig, pk, fp, "signature-invalid", fp},
        {" " + payload, sig, pk, std::nullopt, "signature-invalid", fp},
        {payload, sig, other_pk, std::nullopt, "signature-invalid", other_fp},
    };
    for (const auto& c : cases) {
        auto r = hl::integrity::verify_integrity_payload({c.payload, c.sig, c.key, c.fingerprint});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().code, c.code) << c.sig << " " << c.key << " " << c.fingerprint.value_or("<none>");
        // valid follows the code exactly: true only for "ok".
        EXPECT_EQ(r.value().valid, c.code == "ok");
        EXPECT_EQ(r.value().signerFingerprint, c.fingerprint_out);
        // The digest is always of the payload exactly as given, even when it has a leading space
        // or is cut short.
        EXPECT_EQ(r.value().payloadSha256, hl::integrity::sha256_hex(c.payload));
        EXPECT_EQ(r.value().algorithm, "host-ed25519-v1");
    }
    // A bad signature still gives an "ok" bridge answer carrying valid false and its own message;
    // only malformed input gives "err".
    EXPECT_EQ(verify(payload, bad_sig, pk),
              "ok {\"valid\":false,\"code\":\"signature-invalid\",\"message\":\"서명값이 현재 payload와 맞지 않아요.\","
              "\"algorithm\":\"host-ed25519-v1\",\"payloadSha256\":\"" +
                  hl::integrity::sha256_hex(payload) + "\",\"signerFingerprint\":\"" + fp + "\"}");
    EXPECT_EQ(verify(payload, sig, pk, upper.c_str()),
              "ok {\"valid\":false,\"code\":\"fingerprint-mismatch\",\"message\":\"서명 공개키의 지문이 저장된 지문과 "
              "일치하지 않아요.\",\"algorithm\":\"host-ed25519-v1\",\"payloadSha256\":\"" +
                  hl::integrity::sha256_hex(payload) + "\",\"signerFingerprint\":\"" + fp + "\"}");
}

TEST_F(Integrity, SmallOrderKeysAreNotRefused) {
    // The neutral point as key, with R the neutral point and S = 0, checks out
    // for every message under the cofactorless equation.
    const std::string identity = hl::b64::encode(std::string("\x01", 1) + std::string(31, '\0'));
    // The signature is the same 32 bytes as R followed by 32 zero bytes as S.
    const std::string sig = hl::b64::encode(std::string("\x01", 1) + std::string(63, '\0'));
    auto r = hl::integrity::verify_integrity_payload({"anything", sig, identity, std::nullopt});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().code, "ok");
    // S at or above the group order is refused.
    std::string high(64, '\0');
    high[0] = 1;
    for (int i = 32; i < 64; ++i) high[i] = '\xff';
    r = hl::integrity::verify_integrity_payload({"anything", hl::b64::encode(high), identity, std::nullopt});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().code, "signature-invalid");
}

TEST_F(Integrity, ANeutralRUnderAKeyOfPrimeOrderChecksOut) {
    // With the secret scalar a known, R = the neutral point and S = h·a make
    // [S]B - [h]A the neutral point: valid under the cofactorless equation,
    // though R has small order. The same signature over another message fails.
    const std::string seed = unhex(kVectors[0].seed);
    const std::string pk = unhex(kVectors[0].public_key);
    unsigned char a[64];
    // Rebuilds the secret scalar as Ed25519 key generation does: SHA-512 of the seed, with its low
    // 32 bytes clamped.
    crypto_hash_sha512(a, reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
    // The clamp clears the low three bits and the top bit, and sets bit 254.
    a[0] &= 248;
    a[31] &= 127;
    a[31] |= 64;
    unsigned char scalar[32];
    // scalar_reduce takes 64 bytes, so the 32 clamped bytes are zero-padded to that width before
    // reduction mod the group order.
    unsigned char wide[64] = {};
    std::copy(a, a + 32, wide);
    crypto_core_ed25519_scalar_reduce(scalar, wide);

    const std::string payload = "neutral R";
    const std::string r_bytes = std::string("\x01", 1) + std::string(31, '\0');
    // The challenge h is SHA-512 over R, then the key, then the message, reduced mod the group
    // order, in that order.
    const std::string hashed = r_bytes + pk + payload;
    unsigned char h64[64], h[32], s[32];
    crypto_hash_sha512(h64, reinterpret_cast<const unsigned char*>(hashed.data()), hashed.size());
    crypto_core_ed25519_scalar_reduce(h, h64);
    // S = h·a mod the group order, so [S]B equals [h]A and, with R neutral, the equation holds.
    crypto_core_ed25519_scalar_mul(s, h, scalar);
    // The signature is R followed by S, 64 bytes before Base64.
    const std::string sig = hl::b64::encode(r_bytes + std::string(reinterpret_cast<const char*>(s), 32));
    const std::string key = hl::b64::encode(pk);

    auto r = hl::integrity::verify_integrity_payload({payload, sig, key, std::nullopt});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().code, "ok");
    // One more byte changes h, so [S]B no longer matches [h]A and the check fails.
    r = hl::integrity::verify_integrity_payload({payload + ".", sig, key, std::nullopt});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().code, "signature-invalid");
    // Verified many times over (the parsed key is kept), the answers stay the same.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hl::integrity::verify_integrity_payload({payload, sig, key, std::nullopt}).value().code, "ok");
        // Each round also checks the first vector through the bridge under the same key, so
        // answers for two different signatures are interleaved.
        EXPECT_EQ(verify(unhex(kVectors[0].message), hl::b64::encode(unhex(kVectors[0].signature)), key),
                  "ok {\"valid\":true,\"code\":\"ok\",\"message\":\"Host Ed25519 서명이 확인됐어요.\","
                  "\"algorithm\":\"host-ed25519-v1\",\"payloadSha256\":\"" +
                      hl::integrity::sha256_hex("") + "\",\"signerFingerprint\":\"" +
                      hl::integrity::key_fingerprint(pk) + "\"}");
    }
}

TEST_F(Integrity, MalformedKeysAndSignatures) {
    // A 32-byte key is 44 Base64 characters ending in one '=', and a 64-byte signature is 88
    // characters ending in "==".
    const std::string pk = hl::b64::encode(unhex(kVectors[0].public_key));
    const std::string sig = hl::b64::encode(unhex(kVectors[0].signature));
    // y = 2 is not the y coordinate of any curve point.
    const std::string off_curve = hl::b64::encode(std::string("\x02", 1) + std::string(31, '\0'));
    // Each case gives the exact error text: cutting off the padding gives "Invalid padding", an
    // extra character is reported at offset 43 with the code of '=' (61), a leading '@' is
    // reported as 64, and wrong signature lengths all give the bare "signature error".
    struct Case {
        std::string sig, key, error;
    } cases[] = {
        {sig, pk.substr(0, 43), "public key decode failed: Invalid padding"},
        {sig, pk + "A", "public key decode failed: Invalid symbol 61, offset 43."},
        {sig, "", "public key length is invalid"},
        {sig, hl::b64::encode(std::string(31, 'k')), "public key length is invalid"},
        {sig, hl::b64::encode(std::string(33, 'k')), "public key length is invalid"},
        {sig, off_curve, "public key parse failed: signature error: Cannot decompress Edwards point"},
        {"", pk, "signature parse failed: signature error"},
        {hl::b64::encode(std::string(63, 's')), pk, "signature parse failed: signature error"},
        {hl::b64::encode(std::string(65, 's')), pk, "signature parse failed: signature error"},
        {sig.substr(0, 86), pk, "signature decode failed: Invalid padding"},
        {"@" + sig.substr(1), pk, "signature decode failed: Invalid symbol 64, offset 0."},
        // the key is examined before the signature
        {"@@@", off_curve, "public key parse failed: signature error: Cannot decompress Edwards point"},
    };
    // Malformed input is an error result, not a verification code, and an empty payload is enough
    // because decoding fails first.
    for (const auto& c : cases) {
        auto r = hl::integrity::verify_integrity_payload({"", c.sig, c.key, std::nullopt});
        EXPECT_FALSE(r.ok()) << c.key << " " << c.sig;
        EXPECT_EQ(r.error(), c.error) << c.key << " " << c.sig;
    }
    // The bridge puts the error text, as a JSON string, after "err "; "AAA" is three characters,
    // so it cannot have valid padding.
    EXPECT_EQ(verify("", "", "AAA"), "err \"public key decode failed: Invalid padding\"");
    // The device key is not needed to verify: nothing is created.
    EXPECT_FALSE(std::filesystem::exists(root / "data/co.hearthlog.app"));
}

// The page hashes a payload holding an unpaired surrogate as UTF-8 with
// U+FFFD in its place; the native side signs and verifies those same bytes.
TEST_F(Integrity, UnpairedSurrogatesAreSignedAsThePageHashesThem) {
    // The seed written here is the one the surrogate payloads are signed with through the bridge.
    use_seed(kVectors[0].seed);
    // The UTF-8 bytes of U+FFFD.
    const std::string fffd = "\xEF\xBF\xBD";
    // The cases are a lone high surrogate, a lone low one, a high one at the end, a reversed pair
    // that gives two replacements, and a proper pair that gives one four-byte character.
    struct Case {
        const char* escaped;  // the payload as it arrives, inside a JSON string
        std::string bytes;    // the page's UTF-8 of it
    } cases[] = {
        {R"({\"s\":\"\ud83d\"})", "{\"s\":\"" + fffd + "\"}"},
        {R"({\"s\":\"\udc00\"})", "{\"s\":\"" + fffd + "\"}"},
        {R"(x\ud83d)", "x" + fffd},
        {R"(\ude00\ud83d)", fffd + fffd},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        const std::string signed_answer =
            call("sign_integrity_payload", std::string(R"({"args":{"payload":")") + c.escaped + "\"}}");
        // rfind with position 0 tests only whether the answer starts with "ok ".
        ASSERT_EQ(signed_answer.rfind("ok ", 0), 0u) << c.escaped << " " << signed_answer;
        // Skips the three-character "ok " prefix to parse the JSON body.
        auto sig = hl::json::parse(signed_answer.substr(3));
        ASSERT_TRUE(sig) << signed_answer;
        EXPECT_EQ(sig->find("payloadSha256")->as_string(), hl::integrity::sha256_hex(c.bytes)) << c.escaped;
        const std::string& signature = sig->find("signature")->as_string();
        const std::string& key = sig->find("signerPublicKey")->as_string();
        // Verified both from the escaped text and from the bytes the page holds.
        for (const std::string& payload_json : {"\"" + std::string(c.escaped) + "\"", hl::json::quote(c.bytes)}) {
            const std::string answer =
                call("verify_integrity_payload", R"({"args":{"payload":)" + payload_json + R"(,"signature":)" +
                                                     hl::json::quote(signature) + R"(,"signerPublicKey":)" +
                                                     hl::json::quote(key) + "}}");
            EXPECT_NE(answer.find("\"valid\":true,\"code\":\"ok\""), std::string::npos) << payload_json << " " << answer;
            EXPECT_NE(answer.find(hl::integrity::sha256_hex(c.bytes)), std::string::npos) << answer;
        }
    }
}

TEST_F(Integrity, ArgumentsAndLabel) {
    use_seed(kVectors[0].seed);
    // Every later sign call must match this answer exactly, so the label must leave the signature
    // and every other field unchanged.
    const std::string plain = call("sign_integrity_payload", R"({"args":{"payload":"p"}})");
    EXPECT_EQ(plain.rfind("ok ", 0), 0u);
    EXPECT_EQ(call("sign_integrity_payload", R"({"args":{"payload":"p","label":null}})"), plain);
    EXPECT_EQ(call("sign_integrity_payload", R"({"args":{"payload":"p","label":"backup-state"}})"), plain);
    // args may also be a positional array, with the payload first.
    EXPECT_EQ(call("sign_integrity_payload", R"({"args":["p"]})"), plain);
    // The label must be a string or null; the error text names the bridge command and the
    // serde-style type problem.
    EXPECT_EQ(call("sign_integrity_payload", R"({"args":{"payload":"p","label":1}})"),
              "err \"invalid args `args` for command `sign_integrity_payload`: invalid type: integer `1`, expected "
              "a string\"");
    EXPECT_EQ(call("sign_integrity_payload", R"({})"),
              "err \"invalid args `args` for command `sign_integrity_payload`: command sign_integrity_payload missing "
              "required key args\"");
    // A verify call without signerPublicKey fails while its arguments are parsed, before any key
    // is examined.
    EXPECT_EQ(call("verify_integrity_payload", R"({"args":{"payload":"p","signature":"s"}})"),
              "err \"invalid args `args` for command `verify_integrity_payload`: missing field `signerPublicKey`\"");
    // Signer information takes no arguments and ignores any.
    EXPECT_EQ(call("get_device_signer_info", R"({"args":5})").rfind("ok {", 0), 0u);
}

}  // namespace
