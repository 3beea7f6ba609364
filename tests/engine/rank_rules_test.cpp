/*
 * Pins down the scoring, selection, ordering and limits of rank_records with small worked cases. A
 * score is the actor weight when the actor names a case party, plus the related weight for each
 * related entry that names one, plus the text weight times the share of query tokens found in the
 * summary; the defaults are 2.5, 1.0 and 2.0. Records whose actor is the main party are listed
 * first whatever their score, while other candidates need at least minScore. One limit covers both
 * groups, and a candidate whose id is already listed is dropped.
 */
#include "rank_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using namespace rank_fixture;
using hl::rank_records;
using hl::RankCandidate;
using hl::RankOpts;
using hl::RecordItem;

// Comparing bit patterns makes every check exact to the last bit rather than within a tolerance.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }


TEST(RankWorkedCases, ScoresComeOutBitForBit) {
    // Actor in the party set, one related hit, 2 of 3 tokens.
    auto c = case_of({"주요", "김철수", "이영희"}, "욕설 폭언 위협");
    auto rs = rank_records({rec("R1", "2024-01-01", "김철수", {"이영희"}, "수업 중 욕설과 폭언")}, c, std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    const auto& k = rs[0].components;
    EXPECT_EQ(bits(k.textSim), bits(0.6666667f));
    EXPECT_EQ(bits(k.keywordScore), bits(1.3333334f));
    // 2.0 × 2/3 rounds to 1.3333334, and the next line shows the sum is taken as (2.5 + 1.0) +
    // keyword, which gives 4.8333335.
    EXPECT_EQ(bits(rs[0].score), bits(4.8333335f));
    EXPECT_EQ(bits(rs[0].score), bits((2.5f + 1.0f) + 1.3333334f));
    EXPECT_EQ(rs[0].reasons, (std::vector<std::string>{"자동(랭킹)", "당사자 일치", "관련자 일치 1명", "키워드 2/3"}));

    // Keyword signal only: 2 of 5 gives exactly the 32-bit minScore and is kept.
    auto five = case_of({}, "욕설 폭언 위협 녹취 반복");
    // Two of five tokens give a textSim of 0.4 and a keyword score of 2.0 × 0.4 = 0.8, the same
    // float as minScore, so a score equal to the threshold passes.
    rs = rank_records({rec("R2", "t", "누군가", {}, "욕설, 폭언")}, five, std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(bits(rs[0].components.textSim), bits(0.4f));
    EXPECT_EQ(bits(rs[0].components.keywordScore), bits(0.8f));
    EXPECT_EQ(bits(rs[0].score), bits(0.8f));
    EXPECT_EQ(bits(rs[0].components.minScore), bits(0.8f));
    EXPECT_EQ(bits(rs[0].components.minTextSim), bits(0.34f));

    // 1 of 3 falls below 0.34; 1 of 2 scores 1.0.
    rs = rank_records({rec("R3", "t", "누군가", {}, "욕설")}, case_of({}, "욕설 폭언 위협"), std::nullopt);
    EXPECT_TRUE(rs.empty());
    rs = rank_records({rec("R4", "t", "누군가", {}, "욕설")}, case_of({}, "욕설 폭언"), std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(bits(rs[0].score), bits(1.0f));

    // One related hit and nothing else.
    rs = rank_records({rec("R5", "t", "누군가", {"이영희"})}, case_of({"주요", "이영희"}), std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(bits(rs[0].score), bits(1.0f));
    EXPECT_EQ(rs[0].reasons, (std::vector<std::string>{"자동(랭킹)", "관련자 일치 1명"}));
}

TEST(RankReasons, AppendedInOrder) {
    using V = std::vector<std::string>;
    struct Case {
        RecordItem record;
        bool period;
        V reasons;
    } cases[] = {
        {rec("M", "2024-03-01", "주요", {"박", "이영희"}, "상관없음"), true,
         {"자동(랭킹)", "주요 당사자(기본 포함)", "관련자 일치 2명", "키워드 0/2", "기간 내"}},
        {rec("A", "2024-03-01", "이영희", {"박"}, "욕설만"), true,
         {"자동(랭킹)", "당사자 일치", "관련자 일치 1명", "키워드 1/2", "기간 내"}},
        {rec("K", "2024-03-01", "남", {}, "욕설 폭언"), false, {"자동(랭킹)", "키워드 2/2"}},
    };
    for (const auto& c : cases) {
        // The period is a timeFrom of 2024, which every 2024-03-01 timestamp sorts after.
        auto k = case_of({"주요", "이영희", "박"}, "욕설 폭언");
        if (c.period) k.timeFrom = "2024";
        auto rs = rank_records({c.record}, k, std::nullopt);
        ASSERT_EQ(rs.size(), 1u) << c.record.id;
        EXPECT_EQ(rs[0].reasons, c.reasons) << c.record.id;
    }
}

TEST(RankPeriod, BoundsCompareAsBytesWithPrefixesFirst) {
    struct Case {
        const char* from;
        const char* to;
        const char* ts;
        bool kept;
    } cases[] = {
        {"2024-03-01", "", "2024-02-29T23:59:59Z", false},
        {"2024-03-01", "", "2024-03-01T08:00", true},
        {"2024-03-01", "", "2024-03-01", true},
        {"", "2024-03-01", "2024-03-01T08:00", false},
        {"", "2024-03-01", "2024-03-01", true},
        {"", "2024-03-01", "2024-02-29T23:59:59Z", true},
        {"2024-01-01T00:00:00Z", "2024-12-31T23:59:59Z", "2024-06-01T00:00:00Z", true},
        {"2024-01-01T00:00:00Z", "2024-12-31T23:59:59Z", "2025-01-01T00:00:00Z", false},
        {" ", "", "", false},
        {" ", "", " ", true},
        {" ", "", "!", true},
        {"", " ", "!", false},
        {"", "가", "z", true},  // a Hangul byte sorts after every ASCII byte
        {"가", "", "z", false},
        {"", "", "anything", true},
    };
    // Bounds compare bytewise, so a prefix sorts first. 2024-03-01T08:00 is after a timeFrom of
    // 2024-03-01, but it is also after a timeTo of 2024-03-01 and so falls outside it. An empty ts
    // sorts before a single space.
    for (const auto& c : cases) {
        auto k = case_of({"주요"});
        k.timeFrom = c.from;
        k.timeTo = c.to;
        // A main-party record: kept whatever its score, so only the period decides.
        auto rs = rank_records({rec("R", c.ts, "주요")}, k, std::nullopt);
        EXPECT_EQ(rs.size(), c.kept ? 1u : 0u) << "from '" << c.from << "' to '" << c.to << "' ts '" << c.ts << "'";
        if (rs.empty()) continue;
        // A bound counts as set when its text is non-empty, even a lone space. When one is set,
        // each kept record has inRange true and ends with the period reason; otherwise inRange
        // stays empty.
        const bool active = *c.from || *c.to;
        EXPECT_EQ(rs[0].components.inRange, active ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(rs[0].reasons.back() == "기간 내", active);
    }
}

TEST(RankSelection, PartiesNamesAndThresholds) {
    // No parties: only keyword overlap selects.
    auto rs = rank_records({rec("A", "t", "김철수", {"이영희"}, "상관없는 내용"), rec("B", "t", "김철수", {}, "욕설 폭언")},
                           case_of({}, "욕설 폭언"), std::nullopt);
    EXPECT_EQ(ids(rs), (std::vector<std::string>{"B"}));
    EXPECT_FALSE(rs[0].components.actorMatch);
    EXPECT_EQ(rs[0].components.relatedHits, 0u);

    // A blank first party (spaces and zero-width only): no main party, later parties still match.
    auto blank = case_of({" \u200B\t ", "김철수"});
    // B's empty actor matches no party. The blank first entry leaves no main party, so A is a
    // plain match: actorMatch is true but isMainActor is false.
    rs = rank_records({rec("A", "t", "김철수"), rec("B", "t", "")}, blank, std::nullopt);
    ASSERT_EQ(ids(rs), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(rs[0].components.actorMatch);
    EXPECT_FALSE(rs[0].components.isMainActor);

    // Names are normalised, types ignored.
    auto named = case_of({"KIM  Chul Soo"});
    // Case and repeated spaces are folded before names are compared, and the differing actor types
    // have no effect.
    auto r = rec("A", "t", "kim chul soo");
    r.actor.type = "학생";
    named.actors[0].type = "학부모";
    rs = rank_records({r}, named, std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_TRUE(rs[0].components.isMainActor);
    EXPECT_TRUE(rs[0].components.actorMatch);
    EXPECT_EQ(rs[0].components.actorScore, 2.5f);

    // Every matching related entry counts, repeats and the main party included; blank names never match.
    rs = rank_records({rec("A", "t", "남", {"주요", "이영희", "이영희", "", "모름"})}, case_of({"주요", "이영희"}),
                      std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].components.relatedHits, 3u);
    EXPECT_EQ(rs[0].score, 3.0f);

    // A main-party record below minScore is still returned; a raised minScore drops a lone related hit.
    RankOpts strict;
    strict.minScore = 1.5f;
    // At minScore 1.5 the related-only record's 1.0 fails, while M, the main party, is listed.
    rs = rank_records({rec("M", "t", "주요"), rec("R", "t", "남", {"이영희"})}, case_of({"주요", "이영희"}), strict);
    EXPECT_EQ(ids(rs), (std::vector<std::string>{"M"}));

    // A negative weight lowers the score of records with that signal.
    RankOpts neg;
    neg.weights = hl::RankWeights{std::nullopt, -1.0f, std::nullopt};
    neg.minScore = -10.0f;
    // 2.5 for the actor plus -1.0 for one related hit gives 1.5, and minScore -10 lets it through.
    rs = rank_records({rec("R", "t", "이영희", {"박"})}, case_of({"주요", "이영희", "박"}), neg);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].score, 1.5f);
    EXPECT_EQ(rs[0].components.relatedScore, -1.0f);
    EXPECT_EQ(rs[0].components.wRelated, -1.0f);

    // Case-insensitive keyword match and a zero-width space inside the summary word.
    rs = rank_records({rec("A", "t", "남", {}, "the CCTV was off"), rec("B", "t", "남", {}, "녹\u200B취 파일")},
                      case_of({}, "cctv 녹취"), std::nullopt);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].components.qHit, 1u);
    EXPECT_EQ(rs[1].components.qHit, 1u);

    // A token found twice in the summary counts once; a token given twice counts twice.
    rs = rank_records({rec("A", "t", "남", {}, "욕설 또 욕설")}, case_of({}, "욕설 폭언"), std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].components.qHit, 1u);
    rs = rank_records({rec("A", "t", "남", {}, "욕설")}, case_of({}, "욕설 욕설"), std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].components.qHit, 2u);
    EXPECT_EQ(rs[0].components.qTotal, 2u);
    EXPECT_EQ(rs[0].reasons.back(), "키워드 2/2");

    // Tokens are found inside longer words.
    rs = rank_records({rec("A", "t", "남", {}, "교무실에서 abcd")}, case_of({}, "무실 bc"), std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].components.qHit, 2u);

    // Without query tokens there is no keyword reason and textSim is 0.
    rs = rank_records({rec("A", "t", "주요", {}, "욕설")}, case_of({"주요"}, "?!"), std::nullopt);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].components.qTotal, 0u);
    EXPECT_EQ(rs[0].components.textSim, 0.0f);
    EXPECT_EQ(rs[0].reasons, (std::vector<std::string>{"자동(랭킹)", "주요 당사자(기본 포함)"}));
}

TEST(RankSelection, NanNeverPassesAThreshold) {
    RankOpts o;
    o.weights = hl::RankWeights{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::nullopt};
    // The actor weight is infinite and the related weight is minus infinite. NaN >= -inf is false,
    // so C fails even the lowest threshold, while M is main and is kept with a NaN score.
    o.minScore = -std::numeric_limits<float>::infinity();
    // inf + -inf is NaN: a candidate with both signals is dropped, a main-party record is kept.
    auto rs = rank_records({rec("C", "t", "이영희", {"박"}), rec("M", "t", "주요", {"박"})},
                           case_of({"주요", "이영희", "박"}), o);
    ASSERT_EQ(ids(rs), (std::vector<std::string>{"M"}));
    EXPECT_TRUE(std::isnan(rs[0].score));
}

TEST(RankOrdering, MainListThenCandidates) {
    auto k = case_of({"주요", "이영희", "박"}, "욕설");
    std::vector<RecordItem> records = {
        rec("c-low", "2024-05-01", "이영희"),                          // 2.5
        rec("c-high", "2024-01-01", "이영희", {"박", "박"}, "욕설"),  // 2.5 + 2 + 2 = 6.5
        rec("m-old", "2024-01-01", "주요"),                           // main, 2.5
        rec("c-tie-b", "2024-03-01", "박"),                           // 2.5
        rec("m-new", "2024-06-01", "주요"),                           // main, 2.5
        rec("m-new-hi", "2024-06-01", "주요", {"박"}),                // main, 3.5
        rec("c-tie-a", "2024-03-01", "박"),                           // 2.5
        rec("m-new-a", "2024-06-01", "주요", {"박"}),                 // main, 3.5
    };
    // Main-party records come first by ts descending, then score descending, then id. Candidates
    // follow by score descending, then ts descending, then id. m-new-a and m-new-hi tie on ts and
    // on 3.5, so the id decides.
    auto rs = rank_records(records, k, std::nullopt);
    EXPECT_EQ(ids(rs), (std::vector<std::string>{"m-new-a", "m-new-hi", "m-new", "m-old", "c-high", "c-low",
                                                 "c-tie-a", "c-tie-b"}));
    // Ranks number the final list from 1.
    for (size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(rs[i].rank, i + 1);
}

TEST(RankOrdering, StableForEqualKeys) {
    // Same id, ts and score, told apart by relatedHits (weight 0): input order is kept.
    RankOpts o;
    o.weights = hl::RankWeights{std::nullopt, 0.0f, std::nullopt};
    auto k = case_of({"주요", "박"});
    auto a = rec("X", "t", "주요", {"박"});
    auto b = rec("X", "t", "주요");
    // With a related weight of 0 both records score 2.5 and share id and ts, so only a stable sort
    // keeps input order, which relatedHits reveals.
    auto rs = rank_records({a, b}, k, o);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].components.relatedHits, 1u);
    EXPECT_EQ(rs[1].components.relatedHits, 0u);
    rs = rank_records({b, a}, k, o);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].components.relatedHits, 0u);
}

TEST(RankOrdering, ComparatorsTreatNanAsEqual) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto cand = [](std::string id, std::string ts, float score) {
        RankCandidate c;
        c.id = std::move(id);
        c.ts = std::move(ts);
        c.score = score;
        return c;
    };
    struct Case {
        RankCandidate a, b;
        bool main_before, cand_before;
    } cases[] = {
        {cand("a", "2", 1), cand("b", "1", 9), true, false},
        {cand("a", "1", 9), cand("b", "1", 1), true, true},
        {cand("b", "1", 1), cand("a", "1", 1), false, false},
        {cand("a", "1", 1), cand("b", "1", 1), true, true},
        {cand("a", "1", nan), cand("b", "1", 9), true, true},
        {cand("b", "1", 9), cand("a", "1", nan), false, false},
        {cand("b", "2", nan), cand("a", "1", 9), true, true},
        {cand("a", "1", 1), cand("a", "1", 1), false, false},
        {cand("a", "2024-01-01T00", 1), cand("a", "2024-01-01", 1), true, true},
    };
    // Reading the cases: ts decides first for main hits but comes after score for candidates. A
    // NaN score compares as equal, so the next key decides. Equal keys give false both ways, and a
    // longer ts with the same prefix counts as newer.
    for (const auto& c : cases) {
        EXPECT_EQ(hl::order_main_actor_hits(c.a, c.b), c.main_before) << c.a.id << c.a.ts << " " << c.b.id << c.b.ts;
        EXPECT_EQ(hl::order_candidates(c.a, c.b), c.cand_before) << c.a.id << c.a.ts << " " << c.b.id << c.b.ts;
    }
}

TEST(RankLimits, ClampAndSources) {
    std::vector<RecordItem> many;
    for (int i = 0; i < 450; ++i) many.push_back(rec("R" + std::to_string(1000 + i), "t", "이영희"));
    auto k = case_of({"주요", "이영희"});
    struct Case {
        std::optional<uint32_t> opts_max;
        bool opts_given;
        std::optional<uint32_t> case_max;
        size_t expected;
    } cases[] = {
        {0u, true, std::nullopt, 1},    {1000u, true, std::nullopt, 400}, {400u, true, std::nullopt, 400},
        {std::nullopt, false, std::nullopt, 80}, {std::nullopt, true, std::nullopt, 80},
        {std::nullopt, true, 5u, 5},    {std::nullopt, false, 5u, 5},    {3u, true, 5u, 3},
        {std::nullopt, false, 0u, 1},   {7u, true, 0u, 7},
    };
    // The limit is opts.maxResults when set, otherwise the case's maxResults, otherwise 80, and it
    // is then clamped to 1..400: 0 gives 1 and 1000 gives 400. An opts with no maxResults still
    // falls back to the case.
    for (const auto& c : cases) {
        auto kc = k;
        kc.maxResults = c.case_max;
        std::optional<RankOpts> o;
        if (c.opts_given) o = RankOpts{c.opts_max, std::nullopt, std::nullopt, std::nullopt};
        EXPECT_EQ(rank_records(many, kc, o).size(), c.expected)
            << (c.opts_max ? std::to_string(*c.opts_max) : "-") << " / "
            << (c.case_max ? std::to_string(*c.case_max) : "-");
    }
}

TEST(RankLimits, MainPartyRecordsFillTheLimitFirst) {
    std::vector<RecordItem> records;
    for (int i = 0; i < 5; ++i) records.push_back(rec("C" + std::to_string(i), "2024-0" + std::to_string(i + 1), "박", {}, "욕설 폭언"));
    for (int i = 0; i < 5; ++i) records.push_back(rec("M" + std::to_string(i), "2023-0" + std::to_string(i + 1), "주요"));
    RankOpts o;
    o.maxResults = 3;
    // The candidates score 2.5 + 2.0 = 4.5 against 2.5 for the main records, yet all three places
    // go to the newest main records.
    auto rs = rank_records(records, case_of({"주요", "박"}, "욕설 폭언"), o);
    EXPECT_EQ(ids(rs), (std::vector<std::string>{"M4", "M3", "M2"}));
}

TEST(RankRepeatedIds, MainEntriesKeptCandidatesDroppedButCounted) {
    auto k = case_of({"주요", "박"});
    // Two main-party records with one id both appear.
    auto rs = rank_records({rec("X", "2", "주요"), rec("X", "1", "주요")}, k, std::nullopt);
    EXPECT_EQ(ids(rs), (std::vector<std::string>{"X", "X"}));

    // A candidate whose id is already out is dropped and uses up a place.
    std::vector<RecordItem> records = {
        rec("X", "1", "주요"),
        rec("X", "9", "박", {"박"}),  // 3.5, first candidate, repeats X
        rec("A", "5", "박"),          // 2.5
        rec("B", "4", "박"),          // 2.5
    };
    RankOpts o;
    o.maxResults = 3;
    // The order is X (main), then the candidates X (3.5), A and B. The candidate X is skipped but
    // takes the second place, which leaves room for A only. Ranks follow the output, so A gets
    // rank 2.
    rs = rank_records(records, k, o);
    EXPECT_EQ(ids(rs), (std::vector<std::string>{"X", "A"}));
    EXPECT_EQ(rs[1].rank, 2u);

    // Repeats among the candidates themselves are dropped too.
    records = {rec("A", "3", "박"), rec("A", "2", "박"), rec("B", "1", "박")};
    // All three score 2.5, so they sort by ts descending: A at 3 stays, A at 2 repeats its id and
    // goes.
    rs = rank_records(records, k, std::nullopt);
    EXPECT_EQ(ids(rs), (std::vector<std::string>{"A", "B"}));
}

TEST(RankRecords, EmptyInputs) {
    EXPECT_TRUE(rank_records({}, case_of({"주요"}, "욕설"), std::nullopt).empty());
    hl::CaseItem bare;
    // With no parties and no query a record carries no signal, so nothing is returned.
    EXPECT_TRUE(rank_records({rec("", "", "", {}, "")}, bare, std::nullopt).empty());
}

TEST(ToRankResults, NumbersFromOneAndKeepsMembers) {
    std::vector<RankCandidate> cs(3);
    for (int i = 0; i < 3; ++i) {
        cs[i].id = "id" + std::to_string(i);
        cs[i].ts = "ts";
        cs[i].score = static_cast<float>(i);
        cs[i].reasons = {"r" + std::to_string(i)};
        cs[i].components.qHit = static_cast<uint32_t>(i);
    }
    // Ranks follow input order starting at 1; scores rise here, so no sorting by score takes
    // place.
    auto rs = hl::to_rank_results(cs);
    ASSERT_EQ(rs.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rs[i].rank, i + 1);
        EXPECT_EQ(rs[i].id, "id" + std::to_string(i));
        EXPECT_EQ(rs[i].score, static_cast<float>(i));
        EXPECT_EQ(rs[i].reasons, std::vector<std::string>{"r" + std::to_string(i)});
        EXPECT_EQ(rs[i].components.qHit, i);
    }
}

}  // namespace
