/*
 * Tests the JSON side of ranking: the number text from format_f32, the member order and null rules
 * of the RankResult encoder, and the engine_rank command run end to end through the
 * HEARTHLOG_INVOKE program. Floats print as the shortest text that reads back to the same 32-bit
 * value, with .0 kept on whole numbers and null for infinities and NaN. The command tests feed a
 * JSON payload on standard input and compare the one-line answer. A bad argument gives exit code 1
 * and a quoted error message.
 */
#include "rank_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

using hl::json::format_f32;

TEST(FormatF32, ShortestRoundTripText) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {2.5f, "2.5"},
        {0.8f, "0.8"},
        {0.34f, "0.34"},
        {1.0f / 3.0f, "0.33333334"},
        {(2.5f + 1.0f) + 2.0f * (2.0f / 3.0f), "4.8333335"},
        {2.0f / 3.0f, "0.6666667"},
        {1.0f, "1.0"},
        {2.0f, "2.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {-1.5f, "-1.5"},
        {0.4f, "0.4"},
        {16777216.0f, "16777216.0"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},
        {3.4028235e38f, "3.4028235e38"},
        {0.000001f, "0.000001"},
        {1e-7f, "1e-7"},
        {-2.5e-8f, "-2.5e-8"},
        {1.4e-45f, "1e-45"},
        {inf, "null"},
        {-inf, "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    // 1/3f prints as 0.33333334, not 0.3333333, because only the eight-digit text reads back to
    // the same float. Whole values up to 1e12 are written in full with .0, exponent form starts at
    // 1e13, and small values switch to it at 1e-7.
    for (const auto& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.text;
}

TEST(RankJson, MembersInOrder) {
    hl::RankResult r;
    r.id = "REC_\"1\"";
    r.score = 4.8333335f;
    r.rank = 1;
    r.reasons = {"자동(랭킹)", "키워드 2/3"};
    // The values follow the member order of the components struct, which is also the order in
    // which the encoder writes the keys, as the expected text shows.
    r.components = {1.3333334f, 0.6666667f, 2, 3, 2.5f, true, false, 1.0f, 1, true, 2.5f, 1.0f, 2.0f, 0.8f, 0.34f};
    EXPECT_EQ(hl::encode::text(r),
              R"J({"id":"REC_\"1\"","score":4.8333335,"rank":1,"reasons":["자동(랭킹)","키워드 2/3"],)J"
              R"("components":{"keywordScore":1.3333334,"textSim":0.6666667,"qHit":2,"qTotal":3,"actorScore":2.5,)"
              R"("actorMatch":true,"isMainActor":false,"relatedScore":1.0,"relatedHits":1,"inRange":true,)"
              R"("wActor":2.5,"wRelated":1.0,"wText":2.0,"minScore":0.8,"minTextSim":0.34}})");

    // An empty optional, an infinite score and a NaN member are each written as null, not dropped
    // or spelled out.
    r.components.inRange = std::nullopt;
    r.score = std::numeric_limits<float>::infinity();
    r.components.keywordScore = std::numeric_limits<float>::quiet_NaN();
    std::string text = hl::encode::text(r);
    EXPECT_NE(text.find(R"("score":null,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("keywordScore":null,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("inRange":null,)"), std::string::npos) << text;

    hl::json::Writer w;
    w.begin_object();
    w.key("inRange");
    // A present optional writes its value, so false must not collapse to null.
    hl::encode::write(w, std::optional<bool>(false));
    w.end_object();
    EXPECT_EQ(w.str(), R"({"inRange":false})");

    EXPECT_EQ(hl::encode::text(std::vector<hl::RankResult>{}), "[]");
}

struct Invoked {
    int exit_code;
    std::string out;
};

// Runs hearthlog-invoke with the payload on standard input.
Invoked invoke(const std::string& name, const std::string& payload) {
    // mkstemp creates the file and fills in the XXXXXX. The payload is written through a second
    // stream on the same path, and the descriptor is closed before the command reads it.
    char path[] = "/tmp/hearthlog_rank_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    {
        std::ofstream f(path, std::ios::binary);
        f << payload;
    }
    close(fd);
    // The - argument together with the redirect makes the program read the payload from standard
    // input.
    std::string cmd = std::string(HEARTHLOG_INVOKE) + " " + name + " - < " + path;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = pclose(p);
    unlink(path);
    // One trailing newline is dropped so that answers compare against bare JSON.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    // WEXITSTATUS takes the command's exit code out of the wait status that pclose returns.
    return {WEXITSTATUS(status), out};
}

std::string record_json(const std::string& id, const std::string& ts, const std::string& actor,
                        const std::string& related, const std::string& summary) {
    // Adds an integrity member beyond the fields that are ranked; the command tests expect exit 0
    // with it present, so such an extra member is not an error.
    return R"({"id":")" + id + R"(","ts":")" + ts +
           R"(","storeType":"녹취","storeOther":"","lv":"중","actor":{"type":"학부모","name":")" + actor +
           R"("},"related":[)" + related + R"(],"place":"교실","placeOther":"","summary":")" + summary +
           R"(","integrity":{"chain":[1,2,3]}})";
}

// The default weights and thresholds that close every components object: actor 2.5, related 1.0,
// text 2.0, minScore 0.8, minTextSim 0.34.
const std::string kComponentsTail = R"("wActor":2.5,"wRelated":1.0,"wText":2.0,"minScore":0.8,"minTextSim":0.34}})";

TEST(EngineRankCommand, AnswersTheRankedListAsJson) {
    const std::string records = "[" +
                                record_json("REC_a", "2024-03-02T01:00:00Z", "김철수",
                                            R"({"type":"학생","name":"이영희"})", "수업 중 욕설과 폭언") +
                                "," + record_json("REC_b", "2024-03-01T01:00:00Z", "모름", "", "복도에서 위협") + "," +
                                record_json("REC_c", "2024-03-03T01:00:00Z", "모름", "", "관련 없음") + "]";
    // The query splits into three tokens at the comma and the space, and 김철수, as the first actor,
    // is the main party.
    const std::string case_item =
        R"({"id":"CASE_1","title":"민원","query":"욕설, 폭언 위협","actors":[{"type":"학부모","name":"김철수"},{"type":"학생","name":"이영희"}],"steps":[],"onlyMainActor":false})";
    // Only REC_a survives. REC_b matches no party, and one of three tokens gives 2.0 × 1/3 ≈
    // 0.667, below minScore 0.8. REC_c matches nothing. REC_a scores 2.5 for the actor, plus 1.0
    // for the related hit, plus 2.0 × 2/3, which comes to 4.8333335.
    const std::string expected =
        R"J([{"id":"REC_a","score":4.8333335,"rank":1,"reasons":["자동(랭킹)","주요 당사자(기본 포함)","관련자 일치 1명","키워드 2/3"],)J"
        R"("components":{"keywordScore":1.3333334,"textSim":0.6666667,"qHit":2,"qTotal":3,"actorScore":2.5,"actorMatch":true,"isMainActor":true,"relatedScore":1.0,"relatedHits":1,"inRange":null,)" +
        kComponentsTail + "]";
    // A missing opts, an opts of null and an empty object must all fall back to the same defaults.
    for (const std::string opts : {"", R"(,"opts":null)", R"(,"opts":{})"}) {
        Invoked r = invoke("engine_rank", R"({"records":)" + records + R"(,"caseItem":)" + case_item + opts + "}");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, expected) << opts;
    }

    // With a period every entry carries inRange true; without query tokens textSim is 0.0.
    const std::string in_period = R"({"id":"C","title":"t","timeTo":"2024-03-02T23:59:59Z","actors":[{"type":"학부모","name":"모름"}]})";
    // Here 모름 is the main party. REC_c lies after timeTo, and REC_a matches neither a party nor
    // any query, so only REC_b, at 2.5, remains.
    Invoked r = invoke("engine_rank", R"({"records":)" + records + R"(,"caseItem":)" + in_period + "}");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              R"J([{"id":"REC_b","score":2.5,"rank":1,"reasons":["자동(랭킹)","주요 당사자(기본 포함)","기간 내"],)J"
              R"("components":{"keywordScore":0.0,"textSim":0.0,"qHit":0,"qTotal":0,"actorScore":2.5,"actorMatch":true,"isMainActor":true,"relatedScore":0.0,"relatedHits":0,"inRange":true,)" +
                  kComponentsTail + "]");
}

TEST(EngineRankCommand, OptionsAndEdgeAnswers) {
    const std::string one = "[" + record_json("R", "t", "모름", R"({"type":"학생","name":"박"})", "") + "]";
    const std::string case_item = R"({"id":"C","title":"t","actors":[{"type":"학부모","name":"주요"},{"type":"학생","name":"박"}]})";
    struct Case {
        const char* opts;
        int exit_code;
        const char* out;  // a part of the answer
    } cases[] = {
        // A weight beyond the float range is infinite: the scores it touches are null.
        {R"({"weights":{"related":1e39}})", 0, R"("score":null,)"},
        {R"({"weights":{"related":1e39}})", 0, R"("relatedScore":null,"relatedHits":1,"inRange":null,"wActor":2.5,"wRelated":null,)"},
        {R"({"weights":{"related":0.5},"minScore":0.25,"minTextSim":1})", 0, R"("wRelated":0.5,"wText":2.0,"minScore":0.25,"minTextSim":1.0})"},
        {R"({"minScore":1.5})", 0, "[]"},
        {R"({"limit":1,"maxResults":2})", 1, "\"invalid args `opts` for command `engine_rank`: duplicate field `maxResults`\""},
        {R"({"maxResults":80.0})", 1, "\"invalid args `opts` for command `engine_rank`: invalid type: floating point `80.0`, expected u32\""},
    };
    // Each case checks one fragment of the answer. 1e39 overflows to an infinite weight, so both
    // the related score and the total print as null. A related weight of 0.5 scores the lone hit
    // 0.5, which passes minScore 0.25, while minScore 1.5 drops the 1.0 hit. limit and maxResults
    // are one field, and a fractional value for it is refused.
    for (const auto& c : cases) {
        Invoked r = invoke("engine_rank", R"({"records":)" + one + R"(,"caseItem":)" + case_item + R"(,"opts":)" + c.opts + "}");
        EXPECT_EQ(r.exit_code, c.exit_code) << c.opts;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.opts << "\n" << r.out;
    }

    // No records give an empty array with exit 0.
    Invoked r = invoke("engine_rank", R"({"records":[],"caseItem":)" + case_item + "}");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[]");

    // Argument errors name the failing key and come back as a JSON string with exit 1; the missing
    // records key is reported even though caseItem is also malformed.
    r = invoke("engine_rank", R"({"caseItem":7})");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\"invalid args `records` for command `engine_rank`: command engine_rank missing required key records\"");

    // A null caseItem is refused rather than read as an empty case.
    r = invoke("engine_rank", R"({"records":[],"caseItem":null})");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\"invalid args `caseItem` for command `engine_rank`: invalid type: null, expected struct CaseItem\"");
}

}  // namespace
