/*
 * Checks how the record model's decoder words its failures, which JSON forms it accepts, and how
 * its encoder writes records back. render_unexpected gives the phrase used for a stray value
 * inside error texts. Payloads sent through the engine_advise bridge command must fail with the
 * decoder's own wording wrapped in an "invalid args" error. decoded and decode_value accept
 * objects, aliases, positional arrays and nulls for optional fields, and encode::text writes each
 * result in a single object form.
 */
#include "../support/bridge_call.hpp"
#include "../support/decoded.hpp"
#include "model/records.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace bridge_call;

TEST(RenderUnexpected, Table) {
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"-5", "integer `-5`"},
        {"80.0", "floating point `80.0`"},
        {"-0", "floating point `-0.0`"},
        {"0.00025", "floating point `0.00025`"},
        {"1e16", "floating point `1e+16`"},
        {"2.5e20", "floating point `2.5e+20`"},
        {"1e-6", "floating point `1e-6`"},
        {"0.00001", "floating point `0.00001`"},
        {"1234.5", "floating point `1234.5`"},
        {"[]", "sequence"},
        {"{}", "map"},
        {R"("a\"b\\c")", R"(string "a\"b\\c")"},
        {R"("\u0000\t\n\r")", R"(string "\0\t\n\r")"},
        {R"("\u0007")", R"(string "\u{7}")"},
        {R"("한글 ok")", R"(string "한글 ok")"},
        {R"("e\u0301")", R"(string "e\u{301}")"},
        {R"("\u00a0\u200b\u2028")", R"(string "\u{a0}\u{200b}\u{2028}")"},
        {R"("'")", R"(string "'")"},
    };
    for (const auto& c : cases) EXPECT_EQ(hl::decode::render_unexpected(J(c.json)), c.text) << c.json;
}

TEST(DecodeRecords, FailureTexts) {
    // Every required record field except summary, so each case can add summary or break one field
    // and isolate a single error. In the first case the second record lacks summary, which shows
    // errors are found past the first element.
    const std::string rec =
        R"("id":"r","ts":"t","storeType":"s","storeOther":"","lv":"1","actor":{"type":"학생","name":"a"},)"
        R"("place":"p","placeOther":"")";
    // Positional arrays may stop early, but only where the decoder accepts the shorter form.
    // RecordItem needs all 10 elements (summary is the tenth), an 11th or 12th is surplus, and
    // CaseItem is described as 7 elements.
    struct Case {
        std::string payload;
        std::string answer;
    } cases[] = {
        {R"({"records":[{)" + rec + R"(,"summary":"x"},{)" + rec + R"(}],"caseItem":{"id":"c","title":"t"}})",
         "missing field `summary`"},
        {R"({"records":[{"ts":5,"actor":"x"}],"caseItem":{}})",
         "invalid type: string \\\"x\\\", expected struct ActorRef"},
        {R"({"records":[{)" + rec + R"(,"summary":"x","related":null}],"caseItem":{}})",
         "invalid type: null, expected a sequence"},
        {R"({"records":{},"caseItem":{}})", "invalid type: map, expected a sequence"},
        {R"({"records":[{)" + rec + R"(,"summary":"x","ID":1}]})", "missing required key caseItem"},
        {R"({"records":[],"caseItem":null})", "invalid type: null, expected struct CaseItem"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","query":null}})",
         "invalid type: null, expected a string"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","maxResults":80.0}})",
         "invalid type: floating point `80.0`, expected u32"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","maxResults":-1}})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","maxResults":4294967296}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","maxResults":-0}})",
         "invalid type: floating point `-0.0`, expected u32"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","maxResults":"80"}})",
         "invalid type: string \\\"80\\\", expected u32"},
        {R"({"records":[["a","b","c","d","e",["t","n"],[],"p","q","s","x","y"]],"caseItem":{}})",
         "invalid length 12, expected fewer elements in array"},
        {R"({"records":[["a","b","c","d","e",["t","n"]]],"caseItem":{}})",
         "invalid length 7, expected struct RecordItem with 10 elements"},
        {R"({"records":[["a","b","c"]],"caseItem":{}})",
         "invalid length 3, expected struct RecordItem with 10 elements"},
        {R"({"records":[["a","b","c","d","e",["t","n"],[],"p","q"]],"caseItem":{}})",
         "invalid length 9, expected struct RecordItem with 10 elements"},
        {R"({"records":[],"caseItem":["c"]})", "invalid length 1, expected struct CaseItem with 7 elements"},
        {R"({"records":[],"caseItem":{"ID":"c","title":"t"}})", "missing field `id`"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","actors":null}})",
         "invalid type: null, expected a sequence"},
        {R"({"records":[],"caseItem":{"id":"c","title":"t","actors":[{"type":"학생"}]}})",
         "missing field `name`"},
        // A bad element is reported before the array's surplus.
        {R"({"records":[["a","b","c","d","e",["t","n"],[],"p","q",7,"x"]],"caseItem":{}})",
         "invalid type: integer `7`, expected a string"},
    };
    // The expected text only has to appear somewhere in the reply, while the prefix check below
    // makes sure it sits inside the "invalid args" error and is not some other failure.
    for (const auto& c : cases) {
        std::string got = call_text("engine_advise", c.payload);
        EXPECT_NE(got.find(c.answer), std::string::npos) << c.payload << "\n got: " << got;
        // rfind with position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(got.rfind("err \"invalid args `", 0), 0u) << got;
    }
}

TEST(DecodeRecords, AcceptedForms) {
    using test_support::decoded;
    // limit is another key for maxResults.
    auto opts = decoded<hl::RankOpts>(J(R"({"limit":5})"));
    EXPECT_EQ(opts.maxResults, 5u);
    // Alias and canonical key are distinct JSON keys, so both reach the decoder and count as a
    // duplicate even when one of them is null.
    for (const char* both : {R"({"limit":5,"maxResults":null})", R"({"limit":null,"maxResults":3})"}) {
        auto r = hl::decode::decode_value<hl::RankOpts>(J(both));
        ASSERT_FALSE(r.ok()) << both << " decoded";
        EXPECT_EQ(r.error(), "duplicate field `maxResults`") << both;
    }
    // An empty positional array leaves all four optional fields absent.
    auto empty = decoded<hl::RankOpts>(J("[]"));
    EXPECT_FALSE(empty.maxResults || empty.weights || empty.minScore || empty.minTextSim);
    // Positions run maxResults, weights, minScore, and a null in a position reads as absent.
    auto pos = decoded<hl::RankOpts>(J("[10,null,0.5]"));
    EXPECT_EQ(pos.maxResults, 10u);
    EXPECT_FALSE(pos.weights);
    EXPECT_EQ(pos.minScore, 0.5f);
    // An integer is accepted for a float field, and a magnitude beyond float range becomes an
    // infinity of the same sign rather than an error.
    EXPECT_EQ(decoded<hl::RankOpts>(J(R"({"minScore":1})")).minScore, 1.0f);
    EXPECT_EQ(decoded<hl::RankOpts>(J(R"({"minScore":1e39})")).minScore, INFINITY);
    EXPECT_EQ(decoded<hl::RankOpts>(J(R"({"minScore":-1e39})")).minScore, -INFINITY);
    // Together with the failure texts, these cases pin the u32 range: 0 and 4294967295 decode,
    // while -1 and 4294967296 are refused.
    for (auto [text, limit] : {std::pair{"80", 80u}, std::pair{"0", 0u}, std::pair{"4294967295", 4294967295u}})
        EXPECT_EQ(decoded<hl::CaseItem>(J(std::string(R"({"id":"","title":"","maxResults":)") + text + "}"))
                      .maxResults,
                  limit)
            << text;
    EXPECT_FALSE(decoded<hl::CaseItem>(J(R"({"id":"","title":"","maxResults":null})")).maxResults);
    // The sixth and seventh elements, actor and related, may themselves be positional, so
    // related[0] comes from ["u","v"] and its name is v.
    auto full = decoded<hl::RecordItem>(J(R"(["a","b","c","d","e",["t","n"],[["u","v"]],"p","q","s"])"));
    EXPECT_EQ(full.summary, "s");
    ASSERT_EQ(full.related.size(), 1u);
    EXPECT_EQ(full.related[0].name, "v");
    // Two elements fill id and title, and every later field takes its empty default.
    auto c = decoded<hl::CaseItem>(J(R"(["id","title"])"));
    EXPECT_EQ(c.id, "id");
    EXPECT_TRUE(c.query.empty() && c.actors.empty() && !c.maxResults);
    // The JSON reader keeps only the last of a repeated key (see json_test), so the decoder sees
    // summary "b" and reports no duplicate. The integrity key is accepted without error, and the
    // omitted related list stays empty.
    auto r = decoded<hl::RecordItem>(
        J(R"({"id":"","ts":"","storeType":"","storeOther":"","lv":"","actor":{"type":"","name":""},)"
          R"("place":"","placeOther":"","summary":"a","summary":"b","integrity":{"x":[1,2]}})"));
    EXPECT_EQ(r.summary, "b");
    EXPECT_TRUE(r.related.empty());
}

// A record is written as an object of its fields' first keys in table order:
// what was decoded from an object, a positional array or an alias comes out
// in that one form, an absent optional as null.
TEST(RecordWriter, FieldsInTableOrderUnderTheirFirstKeys) {
    using test_support::decoded;
    // The canonical form: keys in table order, with the escaped quote in actor's name kept as
    // written.
    const std::string record =
        R"({"id":"r","ts":"t","storeType":"녹취","storeOther":"","lv":"1","actor":{"type":"학생","name":"a\"b"},)"
        R"("related":[{"type":"교사","name":"c"}],"place":"p","placeOther":"","summary":"s"})";
    EXPECT_EQ(hl::encode::text(decoded<hl::RecordItem>(J(record))), record);
    // Reversed keys plus positional actor and related entries still produce exactly the canonical
    // text.
    EXPECT_EQ(hl::encode::text(decoded<hl::RecordItem>(
                  J(R"({"summary":"s","placeOther":"","place":"p","lv":"1","storeOther":"","storeType":"녹취",)"
                    R"("ts":"t","id":"r","related":[["교사","c"]],"actor":["학생","a\"b"]})"))),
              record);
    // limit comes back out as maxResults, weights is written in full with its absent members as
    // null, and unset options are null.
    EXPECT_EQ(hl::encode::text(decoded<hl::RankOpts>(J(R"({"limit":5,"weights":{"text":0.5}})"))),
              R"({"maxResults":5,"weights":{"actor":null,"related":null,"text":0.5},"minScore":null,"minTextSim":null})");
    // A CaseItem built from two elements is written with empty strings, a null maxResults and an
    // empty actors list.
    EXPECT_EQ(hl::encode::text(decoded<hl::CaseItem>(J(R"(["c","t"])"))),
              R"({"id":"c","title":"t","query":"","timeFrom":"","timeTo":"","maxResults":null,"actors":[]})");
    EXPECT_EQ(hl::encode::text(std::vector<hl::ActorRef>{}), "[]");
}

}  // namespace
