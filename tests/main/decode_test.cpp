/*
 * Tests the JSON parser, value model and writer, then the decoding of command arguments into
 * records, case items and rank options, and finally the engine_advise answer. J parses fixture
 * text and flags a parse failure as a test error while still returning an empty Value, so a bad
 * fixture shows up as a failure rather than a crash. call_text dispatches a JSON payload with the
 * default app handle and renders the answer as one comparable string. Most tests compare exact
 * output text, so they pin the writer's key order, number forms and escapes as well as the parsed
 * values.
 */
#include "main/bridge.hpp"
#include "main/commands.hpp"
#include "model/records.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>

namespace {

using hl::json::Value;

Value J(std::string_view text) {
    auto v = hl::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    // A default Value lets the calling test go on after a parse failure; the EXPECT above has
    // already recorded the failing text.
    return v ? *v : Value();
}

std::string call_text(std::string_view name, std::string_view payload) {
    hl::AppHandle app = hl::default_app_handle();
    hl::Payload p = J(payload);
    auto a = hl::dispatch_command(name, p, app);
    // An unknown command name gives no answer at all, which is rendered distinctly from an error
    // answer.
    if (!a) return "<not found>";
    return (a->ok ? "ok " : "err ") + a->json;
}

TEST(JsonModel, NumbersKeepIntegerAndFloatApart) {
    // Integer text stays integer, unsigned when non-negative and signed when negative, while any
    // fraction or exponent makes a float, even 80.0 and 1e2.
    EXPECT_TRUE(J("80").is_uint());
    EXPECT_TRUE(J("-1").is_int());
    EXPECT_TRUE(J("80.0").is_float());
    EXPECT_TRUE(J("1e2").is_float());
    // -0 has no integer form that keeps its sign, so it is read as a float with the sign bit set.
    EXPECT_TRUE(J("-0").is_float());
    EXPECT_TRUE(std::signbit(J("-0").as_float()));
    // 18446744073709551615 is 2^64-1, the largest uint64; one more no longer fits and becomes a
    // float. Likewise -9223372036854775808 is the smallest int64, and one below it is a float.
    EXPECT_TRUE(J("18446744073709551615").is_uint());
    EXPECT_TRUE(J("18446744073709551616").is_float());
    EXPECT_TRUE(J("-9223372036854775808").is_int());
    EXPECT_TRUE(J("-9223372036854775809").is_float());
    // Below the double range, with or without an exponent: a zero of the same sign.
    const std::string zeros(400, '0');
    // With 400 zeros after the point the value is about 1e-401, far under the smallest double, so
    // it must read as zero rather than fail.
    for (std::string tiny : {"0." + zeros + "1", "-0." + zeros + "1", std::string("1e-400"), std::string("-0.001e-330")}) {
        Value v = J(tiny);
        ASSERT_TRUE(v.is_float()) << tiny;
        EXPECT_EQ(v.as_float(), 0.0) << tiny;
        // The sign survives: tiny[0] is '-' exactly for the negative inputs.
        EXPECT_EQ(std::signbit(v.as_float()), tiny[0] == '-') << tiny;
    }
}

TEST(JsonModel, LastDuplicateKeyWinsAndKeysAreByteOrdered) {
    // b appears twice and the later value, 3, replaces the first. Keys iterate in byte order: Z
    // (0x5A) sorts before a (0x61), and the non-ASCII key, whose first UTF-8 byte is at least
    // 0x80, sorts last.
    Value v = J(R"({"b":1,"a":2,"b":3,"가":4,"Z":5})");
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.as_object()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "b", "가"}));
    EXPECT_EQ(v.find("b")->as_uint(), 3u);
}

TEST(JsonModel, RejectsBadText) {
    // Unclosed text, content after the value, and a byte that can never start UTF-8 inside a
    // string are all refused.
    EXPECT_FALSE(hl::json::parse("{").has_value());
    EXPECT_FALSE(hl::json::parse("[1] x").has_value());
    EXPECT_FALSE(hl::json::parse("\"\xff\"").has_value());
    using namespace std::string_view_literals;
    // The sv literals keep the embedded NUL, so the parser sees the bytes after it. A NUL after
    // the value counts as trailing content, and a raw NUL inside a string is refused.
    EXPECT_FALSE(hl::json::parse("{}\0junk"sv).has_value());
    EXPECT_FALSE(hl::json::parse("\"a\0b\""sv).has_value());
    hl::json::ParseError err;
    std::string deep(100000, '[');
    // 100000 nested arrays must fail with a named error instead of exhausting the stack, while 500
    // levels still parse, so the depth limit lies between the two.
    EXPECT_FALSE(hl::json::parse(deep + std::string(100000, ']'), &err).has_value());
    EXPECT_EQ(err.message, "nesting too deep");
    EXPECT_TRUE(hl::json::parse(std::string(500, '[') + std::string(500, ']')).has_value());
}

// Objects in a list that repeat, drop, add, reorder or duplicate the keys of the one before.
TEST(JsonModel, ObjectsOfChangingShapeInAList) {
    Value v = J(R"([{"b":1,"a":2,"c":3},{"b":4,"a":5,"c":6},{"b":7,"a":8},{"b":9,"a":10,"c":11,"d":12},)"
                R"({"a":13,"b":14,"c":15},{"b":16,"b":17,"a":18},{"b":19,"a":20,"c":21},{"x":{"q":1,"p":2}},)"
                R"({"x":{"q":3,"p":4,"q":5}},{},{"b":22,"a":23,"c":24}])");
    // The writer sorts each object's keys and keeps only the last of any duplicate, separately for
    // every object, so a change in key set from one element to the next must not carry over.
    EXPECT_EQ(hl::json::write(v),
              R"([{"a":2,"b":1,"c":3},{"a":5,"b":4,"c":6},{"a":8,"b":7},{"a":10,"b":9,"c":11,"d":12},)"
              R"({"a":13,"b":14,"c":15},{"a":18,"b":17},{"a":20,"b":19,"c":21},{"x":{"p":2,"q":1}},)"
              R"({"x":{"p":4,"q":5}},{},{"a":23,"b":22,"c":24}])");
}

// The same key written with escapes in one object and plainly in the next, keys
// that hold quotes or backslashes, and keys that begin like the one before.
TEST(JsonModel, KeysWrittenDifferentlyInAList) {
    struct Case {
        const char* json;
        const char* written;
    } cases[] = {
        {R"([{"ab":1,"c":2},{"\u0061b":3,"c":4},{"ab":5,"\u0063":6}])", R"([{"ab":1,"c":2},{"ab":3,"c":4},{"ab":5,"c":6}])"},
        {R"([{"é":1},{"\u00e9":2},{"é":3}])", R"([{"é":1},{"é":2},{"é":3}])"},
        {R"([{"k\"q":1,"a":2},{"k\"q":3,"a":4}])", R"([{"a":2,"k\"q":1},{"a":4,"k\"q":3}])"},
        {R"([{"k\\":1,"a":2},{"k\\":3,"a":4},{"k":5,"a":6}])", R"([{"a":2,"k\\":1},{"a":4,"k\\":3},{"a":6,"k":5}])"},
        {R"([{"ab":1,"c":2},{"a":3,"c":4},{"abc":5,"c":6},{"ab\"":7,"c":8},{"ab\u0000":9,"c":10}])",
         R"([{"ab":1,"c":2},{"a":3,"c":4},{"abc":5,"c":6},{"ab\"":7,"c":8},{"ab\u0000":9,"c":10}])"},
        {R"([{"a":1,"b":2},{"b":3,"a":4},{"a":5,"b":6,"a":7}])", R"([{"a":1,"b":2},{"a":4,"b":3},{"a":7,"b":6}])"},
    };
    // Escaped and plain spellings of a key give the same stored key. Keys holding a quote, a
    // backslash or a NUL are escaped again on output, and a key that is a prefix of another stays
    // distinct.
    for (const auto& c : cases) EXPECT_EQ(hl::json::write(J(c.json)), c.written) << c.json;
    // Inside the raw string this is backslash-x, which is not a JSON escape, so the whole document
    // is refused even though the first object is good.
    EXPECT_FALSE(hl::json::parse(R"([{"ab":1},{"a\x":2}])").has_value());
}

TEST(JsonModel, GrammarTable) {
    using namespace std::string_view_literals;
    // Each text must be refused. The cases include trailing or leading commas, missing separators,
    // leading zeros and bare points, a plus sign, NaN and Infinity, partial or run-on literals,
    // single quotes, raw control characters in strings, bytes that are not valid UTF-8, a second
    // top-level value, and a colon after a value.
    for (std::string_view bad :
         {""sv, "  "sv, "["sv, "]"sv, "[1,]"sv, "[,1]"sv, "[1 2]"sv, "[1]]"sv, "{}{}"sv, "{\"a\":1,}"sv, "{\"a\" 1}"sv,
          "{\"a\":}"sv, "{1:2}"sv, "{\"a\":1"sv, "01"sv, "1."sv, ".5"sv, "+1"sv, "1e"sv, "1e+"sv, "--1"sv, "-"sv,
          "[-]"sv, "1e5.5"sv, "0x10"sv, "tru"sv, "nul"sv, "truex"sv, "[nulls]"sv, "nullx"sv, "null x"sv, "nu ll"sv, "NaN"sv, "Infinity"sv, "'a'"sv,
          "\"abc\"x"sv, "[\"abc\"x]"sv, "\"a"sv, "\"tab\there\""sv, "\"line\nbreak\""sv, "[1]x"sv, "1 2"sv,
          "\"\xed\xa0\x80\""sv, "\"\xc0\xaf\""sv, "\xef\xbb\xbf{}"sv,
          // A value followed by a colon, with brackets after it that would close the object.
          R"({"q":"x":""[{"d"]}{"e"}]})"sv, R"(["x":""[{"d"]}{"e"}]])"sv, R"({"q":1:""[{"d"]}{"e"}]})"sv,
          R"({"a":{"b":"c":""[{"d"]}{"e"}]}})"sv})
        EXPECT_FALSE(hl::json::parse(bad).has_value()) << bad;
    struct Good {
        std::string_view text, written;
    } good[] = {
        {" [ 1 , { \"a\" : null } ] \n", "[1,{\"a\":null}]"},
        {"\t\r\n 0 ", "0"},
        {" null\r\n", "null"},
        {"true ", "true"},
        {"-0.0e-0", "-0.0"},
        {"\"\\/\\\"\\\\\\b\\f\\n\\r\\t\"", "\"/\\\"\\\\\\b\\f\\n\\r\\t\""},
        {"[true,false,null,\"\",[],{}]", "[true,false,null,\"\",[],{}]"},
        {"{\"b\":[{\"d\":1,\"c\":2}],\"a\":\"x\"}", "{\"a\":\"x\",\"b\":[{\"c\":2,\"d\":1}]}"},
        {"1E2", "100.0"},
        {"\"\x7f\"", "\"\x7f\""},
    };
    // Whitespace around tokens is dropped, \/ is written as a plain slash, and -0.0e-0 keeps its
    // negative zero. 1E2 is written as 100.0 so it stays a float, and 0x7f passes through
    // unescaped.
    for (const auto& g : good) {
        auto v = hl::json::parse(g.text);
        ASSERT_TRUE(v.has_value()) << g.text;
        EXPECT_EQ(hl::json::write(*v), g.written) << g.text;
    }
}

// An escaped surrogate without its other half reads as U+FFFD, as the page's
// own UTF-8 encoding of the same string gives; a pair reads as its character.
TEST(JsonModel, UnpairedSurrogatesReadAsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD", grin = "\xF0\x9F\x98\x80";
    struct Case {
        const char* json;
        std::string text;
    } cases[] = {
        {R"("\ud83d")", fffd},                                   // lone high
        {R"("\udc00")", fffd},                                   // lone low
        {R"("a\uDE00b")", "a" + fffd + "b"},                     // lone low, upper-case digits
        {R"("ok\ud83d")", "ok" + fffd},                          // high at the end of the string
        {R"("\ude00\ud83d")", fffd + fffd},                      // reversed pair
        {R"("\ud83d\ude00")", grin},                             // valid pair
        {R"("\ud83d\ud83d\ude00")", fffd + grin},                // a high, then a pair
        {R"("\ud83dx\ude00")", fffd + "x" + fffd},               // halves apart
        {R"("\ud83d\n")", fffd + "\n"},                          // high before another escape
        {R"("\ud83d가")", fffd + "가"},                          // high before a raw character
        {R"("\u0000\u00e9\uffff")", std::string("\0", 1) + "\xC3\xA9\xEF\xBF\xBF"},
    };
    // Each string is also read as an object key, so the key reader must handle surrogates the same
    // way the string reader does.
    for (const auto& c : cases) {
        Value v = J(c.json);
        ASSERT_TRUE(v.is_string()) << c.json;
        EXPECT_EQ(v.as_string(), c.text) << c.json;
        // As an object key too.
        Value o = J(std::string("{") + c.json + ":1}");
        ASSERT_TRUE(o.is_object()) << c.json;
        ASSERT_EQ(o.as_object().size(), 1u);
        EXPECT_EQ(o.as_object().begin()->first, c.text) << c.json;
    }
    // Bad escapes are still refused.
    for (const char* bad : {R"("\ud83d\u12")", R"("\ud83d\uZZZZ")", R"("\x")", R"("\u00e")", R"("\)", R"("\'")"})
        EXPECT_FALSE(hl::json::parse(bad).has_value()) << bad;
}

TEST(JsonWriter, EscapesAndWritesOnlyUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain 한글 /", "\"plain 한글 /\""},
        {std::string("\"\\\b\f\n\r\t\x01\x1f\x7f\0", 11), "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001F\x7f\\u0000\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        // Bytes that are not UTF-8: one U+FFFD for each longest start of a character.
        {"a\xffz", "\"a\xEF\xBF\xBDz\""},
        {"\xE1\x84", "\"\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(hl::json::quote(c.in), c.out) << c.in;

    // The Writer inserts commas and colons itself, so callers only chain begin/end, key and value
    // calls; raw inserts its text as it stands.
    hl::json::Writer w;
    // f32 writes 0.1f as 0.1, not as the longer decimal of that float widened to double.
    w.begin_object().key("a").begin_array().integer(-5).unsigned_integer(18446744073709551615ull).f32(0.1f);
    w.null().boolean(true).begin_object().end_object().begin_array().end_array().end_array();
    w.key("b").raw("{\"x\":1}").key("c").string("").end_object();
    EXPECT_EQ(w.str(), R"({"a":[-5,18446744073709551615,0.1,null,true,{},[]],"b":{"x":1},"c":""})");
    EXPECT_EQ(hl::json::write(J(R"({"z":[1,-0,2.5,1e300,"\u00e9"],"a":{}})")), R"({"a":{},"z":[1,-0.0,2.5,1e+300,"é"]})");
}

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
    // Every field of a record's object form up to placeOther; each case appends summary or other
    // fields to it.
    const std::string rec =
        R"("id":"r","ts":"t","storeType":"s","storeOther":"","lv":"1","actor":{"type":"학생","name":"a"},)"
        R"("place":"p","placeOther":"")";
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
    // Only a fragment of the answer is compared, because the full text adds the key and command
    // prefix, which the second check pins. Inner quotes show as \\\" because the message is itself
    // a JSON string. The cases show that a record's array form needs exactly 10 elements.
    for (const auto& c : cases) {
        std::string got = call_text("engine_advise", c.payload);
        EXPECT_NE(got.find(c.answer), std::string::npos) << c.payload << "\n got: " << got;
        EXPECT_EQ(got.rfind("err \"invalid args `", 0), 0u) << got;
    }
}

TEST(DecodeRecords, AcceptedForms) {
    using hl::decode::decode_value;
    // limit is accepted as another name for maxResults.
    auto opts = decode_value<hl::RankOpts>(J(R"({"limit":5})"));
    EXPECT_EQ(opts.maxResults, 5u);
    // Giving both names, even when one of them is null, counts as the same field twice.
    for (const char* both : {R"({"limit":5,"maxResults":null})", R"({"limit":null,"maxResults":3})"}) {
        try {
            decode_value<hl::RankOpts>(J(both));
            ADD_FAILURE() << both << " decoded";
        } catch (const hl::decode::DecodeError& e) {
            EXPECT_STREQ(e.what(), "duplicate field `maxResults`") << both;
        }
    }
    // The array form fills fields by position: an empty array leaves every option unset, and
    // [10,null,0.5] sets maxResults and minScore with weights left null.
    auto empty = decode_value<hl::RankOpts>(J("[]"));
    EXPECT_FALSE(empty.maxResults || empty.weights || empty.minScore || empty.minTextSim);
    auto pos = decode_value<hl::RankOpts>(J("[10,null,0.5]"));
    EXPECT_EQ(pos.maxResults, 10u);
    EXPECT_FALSE(pos.weights);
    EXPECT_EQ(pos.minScore, 0.5f);
    // An integer is accepted for a float field, and a value beyond the float range becomes an
    // infinity of its sign rather than an error.
    EXPECT_EQ(decode_value<hl::RankOpts>(J(R"({"minScore":1})")).minScore, 1.0f);
    EXPECT_EQ(decode_value<hl::RankOpts>(J(R"({"minScore":1e39})")).minScore, INFINITY);
    EXPECT_EQ(decode_value<hl::RankOpts>(J(R"({"minScore":-1e39})")).minScore, -INFINITY);
    // 0 and 4294967295 = 2^32-1 are the two ends of u32; one past the top is refused in the
    // failure table above.
    for (auto [text, limit] : {std::pair{"80", 80u}, std::pair{"0", 0u}, std::pair{"4294967295", 4294967295u}})
        EXPECT_EQ(decode_value<hl::CaseItem>(J(std::string(R"({"id":"","title":"","maxResults":)") + text + "}"))
                      .maxResults,
                  limit)
            << text;
    // null for an optional field leaves it unset.
    EXPECT_FALSE(decode_value<hl::CaseItem>(J(R"({"id":"","title":"","maxResults":null})")).maxResults);
    // In array form the related list holds pairs; the name is the second of the two, so
    // [["u","v"]] gives one related entry named v.
    auto full = decode_value<hl::RecordItem>(J(R"(["a","b","c","d","e",["t","n"],[["u","v"]],"p","q","s"])"));
    EXPECT_EQ(full.summary, "s");
    ASSERT_EQ(full.related.size(), 1u);
    EXPECT_EQ(full.related[0].name, "v");
    // A case item's array form may stop after id and title; the remaining fields take empty
    // defaults.
    auto c = decode_value<hl::CaseItem>(J(R"(["id","title"])"));
    EXPECT_EQ(c.id, "id");
    EXPECT_TRUE(c.query.empty() && c.actors.empty() && !c.maxResults);
    // The duplicate summary is settled by the parser, last one winning, before decoding, so it is
    // not reported as a duplicate field the way limit and maxResults are. The extra integrity
    // object does not fail the decode either.
    auto r = decode_value<hl::RecordItem>(
        J(R"({"id":"","ts":"","storeType":"","storeOther":"","lv":"","actor":{"type":"","name":""},)"
          R"("place":"","placeOther":"","summary":"a","summary":"b","integrity":{"x":[1,2]}})"));
    EXPECT_EQ(r.summary, "b");
    EXPECT_TRUE(r.related.empty());
}

TEST(Bridge, NamesAndPayloadForms) {
    // Same checks as in bridge_test, here through this file's call_text, which takes JSON payloads
    // only.
    EXPECT_EQ(call_text("Engine_advise", "{}"), "<not found>");
    hl::AppHandle app = hl::default_app_handle();
    hl::Payload bytes = hl::RawBytes{"abc"};
    auto a = hl::dispatch_command("engine_advise", bytes, app);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->json,
              "\"invalid args `records` for command `engine_advise`: command engine_advise expected a value for key "
              "records but the IPC call used a bytes payload\"");
    EXPECT_EQ(call_text("engine_advise", R"({"caseItem":5})"),
              "err \"invalid args `records` for command `engine_advise`: command engine_advise missing required key "
              "records\"");
}

TEST(Bridge, EightCommandsByExactNameAndFirstKeyRejections) {
    for (const char* name : {"engine_rank", "engine_advise", "get_device_signer_info", "sign_integrity_payload",
                             "verify_integrity_payload", "export_case_pdf", "export_backup_json", "check_and_update"})
        EXPECT_NE(hl::find_command(name), nullptr) << name;
    for (const char* name : {"Engine_rank", "engine_rank ", " engine_rank", "ENGINE_ADVISE", "", "export_case_pd",
                             "verify_integrity_payloads", "check-and-update"})
        EXPECT_EQ(hl::find_command(name), nullptr) << name;

    auto missing = [](std::string_view cmd, std::string_view key) {
        return "err \"invalid args `" + std::string(key) + "` for command `" + std::string(cmd) + "`: command " +
               std::string(cmd) + " missing required key " + std::string(key) + "\"";
    };
    struct Case {
        const char* name;
        const char* payload;
        std::string answer;
    } cases[] = {
        {"verify_integrity_payload", R"({"payload":"x","signature":"s","signerPublicKey":"k"})",
         missing("verify_integrity_payload", "args")},
        {"sign_integrity_payload", R"({"payload":"x"})", missing("sign_integrity_payload", "args")},
        {"export_backup_json", R"([{"args":{}}])", missing("export_backup_json", "args")},
        {"export_case_pdf", R"({"Args":{}})", missing("export_case_pdf", "args")},
        {"engine_rank", R"({"caseItem":null,"opts":"x"})", missing("engine_rank", "records")},
        {"engine_rank", R"({"records":[],"caseItem":{"id":"c","title":"t"},"opts":{"limit":-1}})",
         "err \"invalid args `opts` for command `engine_rank`: invalid value: integer `-1`, expected u32\""},
    };
    for (const auto& c : cases) EXPECT_EQ(call_text(c.name, c.payload), c.answer) << c.name << " " << c.payload;

    hl::AppHandle app = hl::default_app_handle();
    hl::Payload bytes = hl::RawBytes{"{}"};
    auto a = hl::dispatch_command("export_case_pdf", bytes, app);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->json,
              "\"invalid args `args` for command `export_case_pdf`: command export_case_pdf expected a value for key "
              "args but the IPC call used a bytes payload\"");
}

TEST(EngineAdvise, ThreeFixedGuidesWithDistinctIds) {
    std::string got = call_text("engine_advise", R"({"records":[],"caseItem":{"id":"c","title":"t"}})");
    ASSERT_EQ(got.rfind("ok [", 0), 0u) << got;
    // substr(3) strips the "ok " prefix so that the rest parses as the JSON array.
    auto v = J(got.substr(3));
    ASSERT_EQ(v.as_array().size(), 3u);
    std::set<std::string> ids;
    for (const auto& g : v.as_array()) {
        ids.insert(g.find("id")->as_string());
        EXPECT_EQ(g.find("id")->as_string().rfind("ADV_", 0), 0u);
        EXPECT_EQ(g.find("ts")->as_string(), "1970-01-01T00:00:00Z");
        EXPECT_EQ(g.find("tags")->as_array().size(), 1u);
        EXPECT_TRUE(g.find("ruleId")->is_string());
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_NE(got.find(R"({"id":)"), std::string::npos);
    // Fields come out in a fixed order ending with state and ruleId, not sorted as json::write
    // would sort them.
    EXPECT_NE(got.find(R"("state":"active","ruleId":"proto:pack"})"), std::string::npos);
    EXPECT_NE(got.find("\"title\":\"증빙 정리\""), std::string::npos);
}

TEST(EngineAdvise, WholeAnswerWithWallClockIds) {
    using namespace std::chrono;
    // Read before the call, so every ADV_ id, which comes from the wall clock in milliseconds,
    // must be at least this.
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::string rec =
        R"({"id":"r","ts":"t","storeType":"s","storeOther":"","lv":"1","actor":{"type":"학생","name":"a"},)"
        R"("place":"p","placeOther":"","summary":"x"})";
    // One empty payload and one with two records, a query and an actor must give the same text,
    // apart from the ids.
    for (std::string payload : {std::string(R"({"records":[],"caseItem":{"id":"","title":""}})"),
                                R"({"records":[)" + rec + "," + rec +
                                    R"(],"caseItem":{"id":"c","title":"t","query":"q","actors":[{"type":"학생","name":"a"}]}})"}) {
        std::string got = call_text("engine_advise", payload);
        ASSERT_EQ(got.rfind("ok ", 0), 0u) << got;
        got.erase(0, 3);
        // Take the ids out, then the rest must be the fixed text.
        std::vector<int64_t> ids;
        // The digits begin 10 characters after the match, the length of "id":"ADV_. They are
        // parsed up to the closing quote and replaced by N, and the search resumes at the replaced
        // spot so that the shortened text is not skipped.
        for (size_t at = got.find("\"id\":\"ADV_"); at != std::string::npos; at = got.find("\"id\":\"ADV_", at)) {
            size_t digits = at + 10, end = got.find('"', digits);
            ids.push_back(std::stoll(got.substr(digits, end - digits)));
            got.replace(digits, end - digits, "N");
            at = digits;
        }
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_GE(ids[0], before);
        // The ids strictly increase within one answer, so they differ even when they fall in the
        // same millisecond.
        EXPECT_LT(ids[0], ids[1]);
        EXPECT_LT(ids[1], ids[2]);
        EXPECT_EQ(got,
                  R"([{"id":"ADV_N","ts":"1970-01-01T00:00:00Z","title":"증빙 정리",)"
                  R"("body":"시간순으로 사실만 정리하고, 원본 증빙(녹취/문서/메신저)을 함께 묶어두세요.",)"
                  R"("level":"info","tags":["정리"],"state":"active","ruleId":"proto:pack"},)"
                  R"({"id":"ADV_N","ts":"1970-01-01T00:00:00Z","title":"상대에게 전달",)"
                  R"("body":"감정 표현 대신 사실과 조치만 전달하고, 필요하면 외부 전문기관/관리자 경로를 안내하세요.",)"
                  R"("level":"warn","tags":["대화"],"state":"active","ruleId":"proto:talk"},)"
                  R"({"id":"ADV_N","ts":"1970-01-01T00:00:00Z","title":"후속 조치",)"
                  R"("body":"내부 보고/기록 보관/재발 방지 계획을 남겨두면 추후 방어에 도움이 됩니다.",)"
                  R"("level":"info","tags":["후속"],"state":"active","ruleId":"proto:follow"}])");
    }
}

}  // namespace
