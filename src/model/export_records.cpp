/*
 * Builds the field tables of the export and integrity argument records as RecordDesc
 * specializations in hl::decode. Each table is a function-local static, built on the first call
 * and then returned by reference. A table's order is the element order that an array payload must
 * follow, while an object payload is matched by key. Optional fields marked MayEnd let a shorter
 * array stop before them. Fields marked Needed must have a position in the array even when they
 * are optional.
 */
#include "model/export_records.hpp"

namespace hl::decode {

using P = Presence;
using Pos = Position;

const Fields<PaperRecordRow>& RecordDesc<PaperRecordRow>::fields() {
    // Every position is needed in the array form, the optional fields included.
    using R = PaperRecordRow;
    // A function-local static is initialised once, even when the first calls come from several
    // threads, so every caller shares this one table.
    static const Fields<R> f{
        field(&R::when, {"when"}, P::Required),
        field(&R::kind, {"kind"}, P::Required),
        field(&R::lv, {"lv"}, P::Required),
        field(&R::actor, {"actor"}, P::Required),
        field(&R::place, {"place"}, P::Required),
        field(&R::summary, {"summary"}, P::Required),
        field(&R::id, {"id"}, P::Required),
        field(&R::reason, {"reason"}, P::Optional, Pos::Needed),
        field(&R::originalSealedAt, {"originalSealedAt"}, P::Optional, Pos::Needed),
        field(&R::lastSealedAt, {"lastSealedAt"}, P::Optional, Pos::Needed),
        field(&R::revisionCount, {"revisionCount"}, P::Optional, Pos::Needed),
        field(&R::integrityHash, {"integrityHash"}, P::Optional, Pos::Needed),
        field(&R::revisionTrail, {"revisionTrail"}, P::Optional, Pos::Needed),
    };
    return f;
}

const Fields<PaperPayload>& RecordDesc<PaperPayload>::fields() {
    using R = PaperPayload;
    static const Fields<R> f{
        field(&R::title, {"title"}, P::Required),
        field(&R::caseId, {"caseId"}, P::Required),
        field(&R::generatedAt, {"generatedAt"}, P::Required),
        field(&R::hashSha256, {"hashSha256"}, P::Required),
        field(&R::overviewLines, {"overviewLines"}, P::Required),
        field(&R::advisors, {"advisors"}, P::Required),
        field(&R::facts, {"facts"}, P::Required),
        field(&R::records, {"records"}, P::Required),
    };
    return f;
}

const Fields<ExportPdfArgs>& RecordDesc<ExportPdfArgs>::fields() {
    using R = ExportPdfArgs;
    static const Fields<R> f{
        field(&R::paper, {"paper"}, P::Required),
        field(&R::fileName, {"fileName", "filePath", "outputPath", "path", "savePath"}, P::Optional, Pos::MayEnd),
    };
    return f;
}

const Fields<ExportBackupArgs>& RecordDesc<ExportBackupArgs>::fields() {
    using R = ExportBackupArgs;
    static const Fields<R> f{
        field(&R::fileName, {"fileName", "filePath", "outputPath", "path", "savePath"}, P::Optional, Pos::MayEnd),
        field(&R::json, {"json"}, P::Required),
    };
    return f;
}

const Fields<SignIntegrityPayloadArgs>& RecordDesc<SignIntegrityPayloadArgs>::fields() {
    using R = SignIntegrityPayloadArgs;
    static const Fields<R> f{
        field(&R::payload, {"payload"}, P::Required),
        field(&R::label, {"label"}, P::Optional, Pos::MayEnd),
    };
    return f;
}

const Fields<VerifyIntegrityPayloadArgs>& RecordDesc<VerifyIntegrityPayloadArgs>::fields() {
    using R = VerifyIntegrityPayloadArgs;
    static const Fields<R> f{
        field(&R::payload, {"payload"}, P::Required),
        field(&R::signature, {"signature"}, P::Required),
        field(&R::signerPublicKey, {"signerPublicKey"}, P::Required),
        field(&R::signerFingerprint, {"signerFingerprint"}, P::Optional, Pos::MayEnd),
    };
    return f;
}

}  // namespace hl::decode
