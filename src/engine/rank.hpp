// Evidence ranking: scores the records offered for a case, picks and orders
// the case's evidence, and writes the ranked list as JSON.
#pragma once

#include "model/call.hpp"
#include "model/json.hpp"
#include "model/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

// The parts of one score; all arithmetic is in 32-bit floats.
struct RankComponents {
    float keywordScore = 0;  // wText * textSim
    float textSim = 0;       // qHit / qTotal, 0 without query tokens
    uint32_t qHit = 0;
    uint32_t qTotal = 0;
    float actorScore = 0;  // wActor when actorMatch, else 0
    bool actorMatch = false;
    bool isMainActor = false;
    float relatedScore = 0;  // relatedHits * wRelated
    uint32_t relatedHits = 0;
    std::optional<bool> inRange;  // true when the case has a period, else none
    float wActor = 0;
    float wRelated = 0;
    float wText = 0;
    float minScore = 0;
    float minTextSim = 0;
};

struct RankResult {
    std::string id;
    float score = 0;
    uint32_t rank = 0;
    std::vector<std::string> reasons;
    RankComponents components;
};

}  // namespace hl

// The result's fields, in the order they are written.
namespace hl::decode {
template <>
struct RecordDesc<RankComponents> {
    static constexpr const char* name = "RankComponents";
    static const Fields<RankComponents>& fields();
};
template <>
struct RecordDesc<RankResult> {
    static constexpr const char* name = "RankResult";
    static const Fields<RankResult>& fields();
};
}  // namespace hl::decode

namespace hl {

// One scored record inside the engine.
struct RankCandidate {
    std::string id;
    std::string ts;
    std::vector<std::string> reasons;
    RankComponents components;
    float score = 0;  // (actorScore + relatedScore) + keywordScore
};

// Lower case (full Unicode mapping), zero-width characters removed, white
// space runs collapsed to one blank, no blank at either end.
std::string normalize_text(std::string_view text);

// Runs of ASCII letters and digits, Hangul syllables and compatibility jamo,
// normalised; runs shorter than 2 bytes are dropped; repeats kept.
std::vector<std::string> query_tokens(std::string_view query);

// Main-party records: ts descending, score descending, id ascending.
bool order_main_actor_hits(const RankCandidate& a, const RankCandidate& b);
// Other records: score descending, ts descending, id ascending.
bool order_candidates(const RankCandidate& a, const RankCandidate& b);

// Numbers the output from 1 and drops the ordering-only members.
std::vector<RankResult> to_rank_results(std::vector<RankCandidate> candidates);

// The case's evidence in output order; never fails.
std::vector<RankResult> rank_records(const std::vector<RecordItem>& records, const CaseItem& case_item,
                                     const std::optional<RankOpts>& opts);

void write_in_range_field(json::Writer& w, const std::optional<bool>& in_range);
void serialize_rank_components(json::Writer& w, const RankComponents& c);
void write_components_field(json::Writer& w, const RankComponents& c);
void serialize_rank_result(json::Writer& w, const RankResult& r);
std::string serialize_rank_result(const RankResult& r);
std::string serialize_rank_results(const std::vector<RankResult>& results);

// The engine_rank command: records, caseItem and the optional opts.
Answer cmd_engine_rank(const Call& call);

}  // namespace hl
