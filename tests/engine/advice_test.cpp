/*
 * Checks the engine_advise bridge command, which answers "ok " followed by a JSON array of three
 * fixed guides, whatever records and case it is given. Only each guide's id varies. It is ADV_
 * plus a number that the second test bounds below by the wall clock, in milliseconds, read before
 * the call, and that rises from guide to guide.
 */
#include "../support/bridge_call.hpp"

#include <gtest/gtest.h>

#include <set>
#include <chrono>

namespace {

using namespace bridge_call;

TEST(EngineAdvise, ThreeFixedGuidesWithDistinctIds) {
    std::string got = call_text("engine_advise", R"({"records":[],"caseItem":{"id":"c","title":"t"}})");
    // The answer must start with the status word and the opening bracket; substr(3) below drops
    // "ok " so that only the array is parsed.
    ASSERT_EQ(got.rfind("ok [", 0), 0u) << got;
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
    // Member order is checked on the raw text: id opens each object and ruleId closes it.
    EXPECT_NE(got.find(R"({"id":)"), std::string::npos);
    EXPECT_NE(got.find(R"("state":"active","ruleId":"proto:pack"})"), std::string::npos);
    EXPECT_NE(got.find("\"title\":\"증빙 정리\""), std::string::npos);
}

TEST(EngineAdvise, WholeAnswerWithWallClockIds) {
    using namespace std::chrono;
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::string rec =
        R"({"id":"r","ts":"t","storeType":"s","storeOther":"","lv":"1","actor":{"type":"학생","name":"a"},)"
        R"("place":"p","placeOther":"","summary":"x"})";
    // Two payloads, one empty and one with two records, a query and an actor, must give the same
    // text, so the guides do not depend on the input.
    for (std::string payload : {std::string(R"({"records":[],"caseItem":{"id":"","title":""}})"),
                                R"({"records":[)" + rec + "," + rec +
                                    R"(],"caseItem":{"id":"c","title":"t","query":"q","actors":[{"type":"학생","name":"a"}]}})"}) {
        std::string got = call_text("engine_advise", payload);
        ASSERT_EQ(got.rfind("ok ", 0), 0u) << got;
        got.erase(0, 3);
        // Take the ids out, then the rest must be the fixed text.
        std::vector<int64_t> ids;
        // Each match starts 10 characters before the digits, the length of "id":"ADV_. The digits
        // are replaced by N and the search resumes at that N, so the next id is found next. For
        // example ADV_123 becomes ADV_N.
        for (size_t at = got.find("\"id\":\"ADV_"); at != std::string::npos; at = got.find("\"id\":\"ADV_", at)) {
            size_t digits = at + 10, end = got.find('"', digits);
            ids.push_back(std::stoll(got.substr(digits, end - digits)));
            got.replace(digits, end - digits, "N");
            at = digits;
        }
        ASSERT_EQ(ids.size(), 3u);
        // ids[0] can be no smaller than the clock reading taken before the call, and strict
        // increase keeps all three ids distinct.
        EXPECT_GE(ids[0], before);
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
