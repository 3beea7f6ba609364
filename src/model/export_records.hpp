// Argument records of the export and integrity commands, as the native side reads them.
#pragma once

#include "model/fields.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hl {

// A row of the paper export. With every position Needed, an array form must carry all thirteen
// elements. A seven-element array passes the seven required strings and then fails at the reason
// field with "invalid length 7, expected struct PaperRecordRow with 13 elements". Null is allowed
// for the optional positions.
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
    // Decoded as u32: a negative integer or one above 4294967295 is refused as an "invalid value".
    // A floating point number is refused as an "invalid type".
    std::optional<uint32_t> revisionCount;
    std::optional<std::string> integrityHash;
    std::optional<std::vector<std::string>> revisionTrail;

    static constexpr const char* record_name = "PaperRecordRow";
    // Decoder and Encoder read this table through R::fields(). Because each optional member is
    // std::optional, field() marks it Optional whatever Presence is passed.
    static const Fields<PaperRecordRow>& fields() {
        // Every position is needed in the array form, the optional fields included.
        static const Fields<PaperRecordRow> f{
            field(&PaperRecordRow::when, {"when"}, Presence::Required),
            field(&PaperRecordRow::kind, {"kind"}, Presence::Required),
            field(&PaperRecordRow::lv, {"lv"}, Presence::Required),
            field(&PaperRecordRow::actor, {"actor"}, Presence::Required),
            field(&PaperRecordRow::place, {"place"}, Presence::Required),
            field(&PaperRecordRow::summary, {"summary"}, Presence::Required),
            field(&PaperRecordRow::id, {"id"}, Presence::Required),
            field(&PaperRecordRow::reason, {"reason"}, Presence::Optional, Position::Needed),
            field(&PaperRecordRow::originalSealedAt, {"originalSealedAt"}, Presence::Optional, Position::Needed),
            field(&PaperRecordRow::lastSealedAt, {"lastSealedAt"}, Presence::Optional, Position::Needed),
            field(&PaperRecordRow::revisionCount, {"revisionCount"}, Presence::Optional, Position::Needed),
            field(&PaperRecordRow::integrityHash, {"integrityHash"}, Presence::Optional, Position::Needed),
            field(&PaperRecordRow::revisionTrail, {"revisionTrail"}, Presence::Optional, Position::Needed),
        };
        return f;
    }
};

// Every field is required, so a missing key fails with "missing field `title`" or the like. This
// check runs only after the whole object has been read.
struct PaperPayload {
    std::string title;
    std::string caseId;
    std::string generatedAt;
    std::string hashSha256;
    // The string lists fail on the first element that is not a string. Only that element's error
    // text comes back, with no index.
    std::vector<std::string> overviewLines;
    std::vector<std::string> advisors;
    std::vector<std::string> facts;
    // Each row is decoded in turn. The first row that fails ends the whole decode with that row's
    // error.
    std::vector<PaperRecordRow> records;

    static constexpr const char* record_name = "PaperPayload";
    static const Fields<PaperPayload>& fields() {
        static const Fields<PaperPayload> f{
            field(&PaperPayload::title, {"title"}, Presence::Required),
            field(&PaperPayload::caseId, {"caseId"}, Presence::Required),
            field(&PaperPayload::generatedAt, {"generatedAt"}, Presence::Required),
            field(&PaperPayload::hashSha256, {"hashSha256"}, Presence::Required),
            field(&PaperPayload::overviewLines, {"overviewLines"}, Presence::Required),
            field(&PaperPayload::advisors, {"advisors"}, Presence::Required),
            field(&PaperPayload::facts, {"facts"}, Presence::Required),
            field(&PaperPayload::records, {"records"}, Presence::Required),
        };
        return f;
    }
};

struct ExportPdfArgs {
    PaperPayload paper;
    // When the page gives none of the path keys or gives null, this stays nullopt. The encoder
    // then writes it back as "fileName": null.
    std::optional<std::string> fileName;

    static constexpr const char* record_name = "ExportPdfArgs";
    static const Fields<ExportPdfArgs>& fields() {
        static const Fields<ExportPdfArgs> f{
            field(&ExportPdfArgs::paper, {"paper"}, Presence::Required),
            field(&ExportPdfArgs::fileName, {"fileName", "filePath", "outputPath", "path", "savePath"}, Presence::Optional, Position::MayEnd),
        };
        return f;
    }
};

struct ExportBackupArgs {
    std::optional<std::string> fileName;
    std::string json;

    static constexpr const char* record_name = "ExportBackupArgs";
    static const Fields<ExportBackupArgs>& fields() {
        static const Fields<ExportBackupArgs> f{
            field(&ExportBackupArgs::fileName, {"fileName", "filePath", "outputPath", "path", "savePath"}, Presence::Optional, Position::MayEnd),
            field(&ExportBackupArgs::json, {"json"}, Presence::Required),
        };
        return f;
    }
};

struct SignIntegrityPayloadArgs {
    std::string payload;
    std::optional<std::string> label;

    static constexpr const char* record_name = "SignIntegrityPayloadArgs";
    static const Fields<SignIntegrityPayloadArgs>& fields() {
        static const Fields<SignIntegrityPayloadArgs> f{
            field(&SignIntegrityPayloadArgs::payload, {"payload"}, Presence::Required),
            field(&SignIntegrityPayloadArgs::label, {"label"}, Presence::Optional, Position::MayEnd),
        };
        return f;
    }
};

struct VerifyIntegrityPayloadArgs {
    std::string payload;
    std::string signature;
    std::string signerPublicKey;
    std::optional<std::string> signerFingerprint;

    static constexpr const char* record_name = "VerifyIntegrityPayloadArgs";
    static const Fields<VerifyIntegrityPayloadArgs>& fields() {
        static const Fields<VerifyIntegrityPayloadArgs> f{
            field(&VerifyIntegrityPayloadArgs::payload, {"payload"}, Presence::Required),
            field(&VerifyIntegrityPayloadArgs::signature, {"signature"}, Presence::Required),
            field(&VerifyIntegrityPayloadArgs::signerPublicKey, {"signerPublicKey"}, Presence::Required),
            field(&VerifyIntegrityPayloadArgs::signerFingerprint, {"signerFingerprint"}, Presence::Optional, Position::MayEnd),
        };
        return f;
    }
};

}  // namespace hl
