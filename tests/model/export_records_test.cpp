/*
 * Checks that the decoders for the export and integrity command arguments accept both the object
 * and array forms of JSON, and that they reject bad input with exact error texts. Each case is
 * parsed by J and decoded through decode_value, and failure turns the result into the error text
 * or a fixed marker. The shared fragments kStep and kPaper give minimal valid inputs that cases
 * extend or nest. AcceptedForms then uses decoded to check the values filled in, including which
 * optional fields stay empty.
 */
#include "../support/decoded.hpp"
#include "model/export_records.hpp"

#include <gtest/gtest.h>

namespace {

using hl::json::Value;
using hl::decode::decode_value;
using test_support::decoded;

// On invalid JSON the test is marked failed but a default Value is still returned, so the case
// goes on and fails again on its expected text.
Value J(std::string_view text) {
    auto v = hl::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

// Returning a fixed marker on success lets each case be a single string comparison, and an input
// that is wrongly accepted shows up as a mismatch.
template <class T>
std::string failure(std::string_view text) {
    auto r = decode_value<T>(J(text));
    return r ? "<decoded>" : r.error();
}

// Holds the required members of a record row without braces, so cases can open it with "{" and
// append more fields before closing it.
const std::string kStep =
    R"("when":"w","kind":"step","lv":"1","actor":"학생 A","place":"교실","summary":"s","id":"STEP_1")";
// Has every paper field, with an empty hash, empty lists and one record built from kStep; it is
// the smallest paper these cases decode without error.
const std::string kPaper = R"({"title":"t","caseId":"c","generatedAt":"g","hashSha256":"","overviewLines":[],)"
                           R"("advisors":["a"],"facts":[],"records":[{)" +
                           kStep + R"(}]})";

struct Case {
    std::string text;
    std::string failure;
};

// path, filePath, savePath and outputPath all count as fileName, so any two of them together give
// the duplicate error, even when one is null. In array form paper comes first.
TEST(ExportRecords, PdfArgsFailureTexts) {
    const Case cases[] = {
        {R"({"fileName":"x"})", "missing field `paper`"},
        {R"({"paper":null})", "invalid type: null, expected struct PaperPayload"},
        {R"({"paper":)" + kPaper + R"(,"fileName":"a","savePath":null})", "duplicate field `fileName`"},
        {R"({"paper":)" + kPaper + R"(,"path":"a","filePath":"b"})", "duplicate field `fileName`"},
        // keys in byte order: fileName/filePath/outputPath before paper, path/savePath after it
        {R"({"paper":5,"fileName":7})", "invalid type: integer `7`, expected a string"},
        {R"({"paper":5,"outputPath":7})", "invalid type: integer `7`, expected a string"},
        {R"({"paper":5,"path":7})", "invalid type: integer `5`, expected struct PaperPayload"},
        {R"({"paper":{"title":"t","caseId":"c","generatedAt":"g","overviewLines":[],"advisors":[],"facts":[],)"
         R"("records":[]}})",
         "missing field `hashSha256`"},
        {R"({"paper":{"title":"t","caseId":"c","generatedAt":"g","hashSha256":"","overviewLines":null,)"
         R"("advisors":[],"facts":[],"records":[]}})",
         "invalid type: null, expected a sequence"},
        {R"({"paper":{"title":null}})", "invalid type: null, expected a string"},
        {R"([])", "invalid length 0, expected struct ExportPdfArgs with 2 elements"},
        {R"("x")", "invalid type: string \"x\", expected struct ExportPdfArgs"},
        {R"({"paper":["t","c","g","",[],[],[]]})", "invalid length 7, expected struct PaperPayload with 8 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure<hl::ExportPdfArgs>(c.text), c.failure) << c.text;
}

// Unsigned counts refuse a float even with a zero fraction (2.0), and refuse negatives with
// different wording. Because keys go in byte order, {"when":1,"actor":2} reports actor's 2. A
// wrong type on actor is reported before the missing id. The array form needs all 13 positions, so
// 12 fails.
TEST(ExportRecords, RecordRowFailureTexts) {
    const std::string row = "{" + kStep;
    const Case cases[] = {
        {row + R"(,"revisionCount":2.0})", "invalid type: floating point `2.0`, expected u32"},
        {row + R"(,"revisionCount":-1})", "invalid value: integer `-1`, expected u32"},
        {row + R"(,"revisionTrail":"x"})", "invalid type: string \"x\", expected a sequence"},
        {row + R"(,"revisionTrail":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"when":1,"actor":2})", "invalid type: integer `2`, expected a string"},
        {R"({"when":"w","kind":"k","lv":"l","actor":"a","place":"p","summary":"s"})", "missing field `id`"},
        {R"(["w","k","l","a","p","s","i"])", "invalid length 7, expected struct PaperRecordRow with 13 elements"},
        {R"(["w","k","l","a","p","s","i",null,null,null,null,null])",
         "invalid length 12, expected struct PaperRecordRow with 13 elements"},
        {R"({"when":"w","kind":"k","lv":"l","actor":{"type":"t","name":"n"}})",
         "invalid type: map, expected a string"},
    };
    // The second record's error comes up through paper and records unchanged, with no path added
    // to the text.
    for (const auto& c : cases) EXPECT_EQ(failure<hl::PaperRecordRow>(c.text), c.failure) << c.text;
    // A deep failure fails the whole argument with the same text.
    EXPECT_EQ(failure<hl::ExportPdfArgs>(R"({"paper":{"title":"t","caseId":"c","generatedAt":"g","hashSha256":"",)"
                                         R"("overviewLines":[],"advisors":[],"facts":[],"records":[{)" +
                                         kStep + R"(},{)" + kStep + R"(,"revisionCount":2.0}]}})"),
              "invalid type: floating point `2.0`, expected u32");
}

// In array form the backup takes the file name first and json second, as AcceptedForms shows.
// outputPath and fileName collide just as they do for the PDF arguments.
TEST(ExportRecords, BackupAndIntegrityFailureTexts) {
    const Case backup[] = {
        {R"([])", "invalid length 1, expected struct ExportBackupArgs with 2 elements"},
        {R"(["a"])", "invalid length 1, expected struct ExportBackupArgs with 2 elements"},
        {R"({"fileName":"a"})", "missing field `json`"},
        {R"({"json":"{}","outputPath":"a","fileName":"b"})", "duplicate field `fileName`"},
        {R"({"json":null})", "invalid type: null, expected a string"},
        {R"(null)", "invalid type: null, expected struct ExportBackupArgs"},
    };
    for (const auto& c : backup) EXPECT_EQ(failure<hl::ExportBackupArgs>(c.text), c.failure) << c.text;

    // label may be left out; a one-element array is accepted below, yet [] reports that 2 elements
    // are expected.
    const Case sign[] = {
        {R"({"label":"x"})", "missing field `payload`"},
        {R"({"payload":"p","label":3})", "invalid type: integer `3`, expected a string"},
        {R"(5)", "invalid type: integer `5`, expected struct SignIntegrityPayloadArgs"},
        {R"([])", "invalid length 0, expected struct SignIntegrityPayloadArgs with 2 elements"},
    };
    for (const auto& c : sign) EXPECT_EQ(failure<hl::SignIntegrityPayloadArgs>(c.text), c.failure) << c.text;

    // Each of the three required fields is named when it is missing. The trailing
    // signerFingerprint may be null or left out of the array, but a fifth element is refused.
    const Case verify[] = {
        {R"({"payload":"p","signerPublicKey":"k"})", "missing field `signature`"},
        {R"({"payload":"p","signature":"s"})", "missing field `signerPublicKey`"},
        {R"({"signature":"s","signerPublicKey":"k"})", "missing field `payload`"},
        {R"(["p","s"])", "invalid length 2, expected struct VerifyIntegrityPayloadArgs with 4 elements"},
        {R"(["p","s","k",null,1])", "invalid length 5, expected fewer elements in array"},
        {R"({"payload":"p","signature":"s","signerPublicKey":"k","signerFingerprint":false})",
         "invalid type: boolean `false`, expected a string"},
    };
    for (const auto& c : verify) EXPECT_EQ(failure<hl::VerifyIntegrityPayloadArgs>(c.text), c.failure) << c.text;
}

// Optional fields that are absent or null both read as empty. Unknown keys such as "x" are
// ignored. Strings keep their spaces and newlines untrimmed.
TEST(ExportRecords, AcceptedForms) {
    auto pdf = decoded<hl::ExportPdfArgs>(J(R"({"paper":)" + kPaper + "}"));
    EXPECT_FALSE(pdf.fileName);
    ASSERT_EQ(pdf.paper.records.size(), 1u);
    const auto& step = pdf.paper.records[0];
    EXPECT_EQ(step.actor, "학생 A");
    EXPECT_FALSE(step.reason || step.originalSealedAt || step.lastSealedAt || step.revisionCount ||
                 step.integrityHash || step.revisionTrail);
    EXPECT_TRUE(pdf.paper.overviewLines.empty());
    EXPECT_EQ(pdf.paper.advisors, std::vector<std::string>{"a"});
    // A null fileName counts as absent, not as an empty name.
    EXPECT_FALSE(decoded<hl::ExportPdfArgs>(J(R"({"paper":)" + kPaper + R"(,"fileName":null})")).fileName);
    EXPECT_EQ(decoded<hl::ExportPdfArgs>(J(R"({"paper":)" + kPaper + R"(,"path":" /a b "})")).fileName,
              " /a b ");
    // A one-element array fills paper and leaves the optional file name out.
    EXPECT_EQ(decoded<hl::ExportPdfArgs>(J("[" + kPaper + "]")).paper.title, "t");

    auto row = decoded<hl::PaperRecordRow>(
        J("{" + kStep + R"(,"revisionCount":3,"revisionTrail":["b","a"],"x":{}})"));
    EXPECT_EQ(row.revisionCount, 3u);
    EXPECT_EQ(row.revisionTrail, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(decoded<hl::PaperRecordRow>(J("{" + kStep + R"(,"revisionCount":null})")).revisionCount);
    // Positions after id hold the optional fields: "r" at 7 becomes reason, the null at 8 leaves
    // originalSealedAt empty, and 4 at 10 becomes revisionCount.
    auto full =
        decoded<hl::PaperRecordRow>(J(R"(["w","record","2","a","p","s","REC_1","r",null,"l",4,"h",["x"]])"));
    EXPECT_EQ(full.reason, "r");
    EXPECT_FALSE(full.originalSealedAt);
    EXPECT_EQ(full.revisionCount, 4u);

    // json is kept as raw text and not parsed, so invalid JSON passes; savePath is another name
    // for fileName.
    for (const char* text : {R"({"json":"not json {","savePath":"/x"})", R"(["/x","not json {"])"}) {
        auto b = decoded<hl::ExportBackupArgs>(J(text));
        EXPECT_EQ(b.json, "not json {");
        EXPECT_EQ(b.fileName, "/x");
    }
    // A null in the first position leaves the file name absent, and an empty string is accepted as
    // json.
    EXPECT_FALSE(decoded<hl::ExportBackupArgs>(J(R"([null,""])")).fileName);

    for (const char* text : {R"({"payload":" p\n"})", R"({"payload":" p\n","label":null})",
                             R"({"payload":" p\n","label":"REC_1/REV_2"})", R"([" p\n"])"})
        EXPECT_EQ(decoded<hl::SignIntegrityPayloadArgs>(J(text)).payload, " p\n") << text;

    auto v =
        decoded<hl::VerifyIntegrityPayloadArgs>(J(R"({"payload":"p","signature":"s","signerPublicKey":"k"})"));
    EXPECT_FALSE(v.signerFingerprint);
    EXPECT_FALSE(decoded<hl::VerifyIntegrityPayloadArgs>(J(R"(["p","s","k",null])")).signerFingerprint);
    // An empty fingerprint stays an empty string, distinct from the absent value that a null
    // gives.
    EXPECT_EQ(decoded<hl::VerifyIntegrityPayloadArgs>(J(R"(["p","s","k",""])")).signerFingerprint, "");
}

}  // namespace
