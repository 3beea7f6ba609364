// Argument records of the export and integrity commands, as the native side reads them.
#pragma once

#include "model/fields.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hl {

struct PaperRecordRow {
    std::string when;
    std::string kind;
    std::string lv;
    std::string actor;
    std::string place;
    std::string summary;
    std::string id;
    std::optional<std::string> reason;
    std::optional<std::string> originalSealedAt;
    std::optional<std::string> lastSealedAt;
    std::optional<uint32_t> revisionCount;
    std::optional<std::string> integrityHash;
    std::optional<std::vector<std::string>> revisionTrail;
};

struct PaperPayload {
    std::string title;
    std::string caseId;
    std::string generatedAt;
    std::string hashSha256;
    std::vector<std::string> overviewLines;
    std::vector<std::string> advisors;
    std::vector<std::string> facts;
    std::vector<PaperRecordRow> records;
};

struct ExportPdfArgs {
    PaperPayload paper;
    std::optional<std::string> fileName;
};

struct ExportBackupArgs {
    std::optional<std::string> fileName;
    std::string json;
};

struct SignIntegrityPayloadArgs {
    std::string payload;
    std::optional<std::string> label;
};

struct VerifyIntegrityPayloadArgs {
    std::string payload;
    std::string signature;
    std::string signerPublicKey;
    std::optional<std::string> signerFingerprint;
};

}  // namespace hl

namespace hl::decode {

template <>
struct RecordDesc<PaperRecordRow> {
    static constexpr const char* name = "PaperRecordRow";
    static const Fields<PaperRecordRow>& fields();
};
template <>
struct RecordDesc<PaperPayload> {
    static constexpr const char* name = "PaperPayload";
    static const Fields<PaperPayload>& fields();
};
template <>
struct RecordDesc<ExportPdfArgs> {
    static constexpr const char* name = "ExportPdfArgs";
    static const Fields<ExportPdfArgs>& fields();
};
template <>
struct RecordDesc<ExportBackupArgs> {
    static constexpr const char* name = "ExportBackupArgs";
    static const Fields<ExportBackupArgs>& fields();
};
template <>
struct RecordDesc<SignIntegrityPayloadArgs> {
    static constexpr const char* name = "SignIntegrityPayloadArgs";
    static const Fields<SignIntegrityPayloadArgs>& fields();
};
template <>
struct RecordDesc<VerifyIntegrityPayloadArgs> {
    static constexpr const char* name = "VerifyIntegrityPayloadArgs";
    static const Fields<VerifyIntegrityPayloadArgs>& fields();
};

}  // namespace hl::decode
