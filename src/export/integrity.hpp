// Signing identity, signing and verifying of the page's integrity payloads.
#pragma once

#include "model/call.hpp"
#include "model/export_records.hpp"
#include "model/result.hpp"

#include <string>
#include <string_view>

namespace hl::integrity {

struct DeviceSignerInfo {
    std::string algorithm;
    std::string signerFingerprint;
    std::string signerPublicKey;
};

struct IntegritySignature {
    std::string algorithm;
    std::string payloadSha256;
    std::string signature;
    std::string signerFingerprint;
    std::string signerPublicKey;
};

struct IntegrityVerifyResult {
    bool valid = false;
    std::string code;
    std::string message;
    std::string algorithm;
    std::string payloadSha256;
    std::string signerFingerprint;
};

}  // namespace hl::integrity

// The results' fields, in the order they are written.
namespace hl::decode {
template <>
struct RecordDesc<integrity::DeviceSignerInfo> {
    static constexpr const char* name = "DeviceSignerInfo";
    static const Fields<integrity::DeviceSignerInfo>& fields();
};
template <>
struct RecordDesc<integrity::IntegritySignature> {
    static constexpr const char* name = "IntegritySignature";
    static const Fields<integrity::IntegritySignature>& fields();
};
template <>
struct RecordDesc<integrity::IntegrityVerifyResult> {
    static constexpr const char* name = "IntegrityVerifyResult";
    static const Fields<integrity::IntegrityVerifyResult>& fields();
};
}  // namespace hl::decode

namespace hl::integrity {

void to_hex(std::string& out, std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string key_fingerprint(std::string_view public_key);

// Each gives its record, or the error text.
Result<DeviceSignerInfo> get_device_signer_info(const AppHandle& app);
Result<IntegritySignature> sign_integrity_payload(const AppHandle& app, const SignIntegrityPayloadArgs& args);
Result<IntegrityVerifyResult> verify_integrity_payload(const VerifyIntegrityPayloadArgs& args);

std::string serialize_device_signer_info(const DeviceSignerInfo& v);
std::string serialize_integrity_signature(const IntegritySignature& v);
std::string serialize_integrity_verify_result(const IntegrityVerifyResult& v);

// The bridge's entries.
Answer cmd_get_device_signer_info(const Call& call);
Answer cmd_sign_integrity_payload(const Call& call);
Answer cmd_verify_integrity_payload(const Call& call);

}  // namespace hl::integrity
