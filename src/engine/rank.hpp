// Evidence ranking: scores the records offered for a case, picks and orders
// the case's evidence, and writes the ranked list as JSON.
#pragma once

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

    static constexpr const char* record_name = "RankComponents";
    static const Fields<RankComponents>& fields() {
        static const Fields<RankComponents> f{
            field(&RankComponents::keywordScore, {"keywordScore"}, Presence::Required),
            field(&RankComponents::textSim, {"textSim"}, Presence::Required),
            field(&RankComponents::qHit, {"qHit"}, Presence::Required),
            field(&RankComponents::qTotal, {"qTotal"}, Presence::Required),
            field(&RankComponents::actorScore, {"actorScore"}, Presence::Required),
            field(&RankComponents::actorMatch, {"actorMatch"}, Presence::Required),
            field(&RankComponents::isMainActor, {"isMainActor"}, Presence::Required),
            field(&RankComponents::relatedScore, {"relatedScore"}, Presence::Required),
            field(&RankComponents::relatedHits, {"relatedHits"}, Presence::Required),
            field(&RankComponents::inRange, {"inRange"}, Presence::Optional),
            field(&RankComponents::wActor, {"wActor"}, Presence::Required),
            field(&RankComponents::wRelated, {"wRelated"}, Presence::Required),
            field(&RankComponents::wText, {"wText"}, Presence::Required),
            field(&RankComponents::minScore, {"minScore"}, Presence::Required),
            field(&RankComponents::minTextSim, {"minTextSim"}, Presence::Required),
        };
        return f;
    }
};

struct RankResult {
    std::string id;
    float score = 0;
    uint32_t rank = 0;
    std::vector<std::string> reasons;
    RankComponents components;

    static constexpr const char* record_name = "RankResult";
    static const Fields<RankResult>& fields() {
        static const Fields<RankResult> f{
            field(&RankResult::id, {"id"}, Presence::Required),
            field(&RankResult::score, {"score"}, Presence::Required),
            field(&RankResult::rank, {"rank"}, Presence::Required),
            field(&RankResult::reasons, {"reasons"}, Presence::Required),
            field(&RankResult::components, {"components"}, Presence::Required),
        };
        return f;
    }
};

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

}  // namespace hl
