// Signing identity, signing and verifying of the page's integrity payloads.
#pragma once

#include "model/app_handle.hpp"
#include "model/export_records.hpp"
#include "model/result.hpp"

#include <string>
#include <string_view>

namespace hl::integrity {

// As get_device_signer_info fills it: algorithm "host-ed25519-v1", signerFingerprint the lowercase
// hex SHA-256 of the raw public key, and signerPublicKey that key in base64.
struct DeviceSignerInfo {
    std::string algorithm;
    std::string signerFingerprint;
    std::string signerPublicKey;

    static constexpr const char* record_name = "DeviceSignerInfo";
    // Built once on first call; every field is Required and keeps its member's name.
    static const Fields<DeviceSignerInfo>& fields() {
        static const Fields<DeviceSignerInfo> f{
            field(&DeviceSignerInfo::algorithm, {"algorithm"}, Presence::Required),
            field(&DeviceSignerInfo::signerFingerprint, {"signerFingerprint"}, Presence::Required),
            field(&DeviceSignerInfo::signerPublicKey, {"signerPublicKey"}, Presence::Required),
        };
        return f;
    }
};

// payloadSha256 is the payload's 64-character hex SHA-256 and signature the 64-byte Ed25519
// signature in base64; the signer fields are as in DeviceSignerInfo.
struct IntegritySignature {
    std::string algorithm;
    std::string payloadSha256;
    std::string signature;
    std::string signerFingerprint;
    std::string signerPublicKey;

    static constexpr const char* record_name = "IntegritySignature";
    static const Fields<IntegritySignature>& fields() {
        static const Fields<IntegritySignature> f{
            field(&IntegritySignature::algorithm, {"algorithm"}, Presence::Required),
            field(&IntegritySignature::payloadSha256, {"payloadSha256"}, Presence::Required),
            field(&IntegritySignature::signature, {"signature"}, Presence::Required),
            field(&IntegritySignature::signerFingerprint, {"signerFingerprint"}, Presence::Required),
            field(&IntegritySignature::signerPublicKey, {"signerPublicKey"}, Presence::Required),
        };
        return f;
    }
};

// code is "ok", "fingerprint-mismatch" or "signature-invalid", and valid is true only with "ok"; a
// key or signature that fails to decode or has the wrong length gives an error, not this record.
struct IntegrityVerifyResult {
    bool valid = false;
    std::string code;
    std::string message;
    std::string algorithm;
    std::string payloadSha256;
    std::string signerFingerprint;

    static constexpr const char* record_name = "IntegrityVerifyResult";
    static const Fields<IntegrityVerifyResult>& fields() {
        static const Fields<IntegrityVerifyResult> f{
            field(&IntegrityVerifyResult::valid, {"valid"}, Presence::Required),
            field(&IntegrityVerifyResult::code, {"code"}, Presence::Required),
            field(&IntegrityVerifyResult::message, {"message"}, Presence::Required),
            field(&IntegrityVerifyResult::algorithm, {"algorithm"}, Presence::Required),
            field(&IntegrityVerifyResult::payloadSha256, {"payloadSha256"}, Presence::Required),
            field(&IntegrityVerifyResult::signerFingerprint, {"signerFingerprint"}, Presence::Required),
        };
        return f;
    }
};

// Appends two lowercase hex digits per byte, high half first: byte 0x3C appends "3c".
void to_hex(std::string& out, std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
// The fingerprint hashes the raw key bytes, not their base64 text.
std::string key_fingerprint(std::string_view public_key);

// Each gives its record, or the error text.
Result<DeviceSignerInfo> get_device_signer_info(const AppHandle& app);
Result<IntegritySignature> sign_integrity_payload(const AppHandle& app, const SignIntegrityPayloadArgs& args);
// A given, non-blank fingerprint is compared before the signature, and a mismatch skips the
// signature check.
Result<IntegrityVerifyResult> verify_integrity_payload(const VerifyIntegrityPayloadArgs& args);

}  // namespace hl::integrity
