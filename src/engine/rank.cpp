/*
 * Ranks a case's records as evidence: each record inside the case's period is scored from
 * party-name matches, related-person matches and query-keyword hits, all compared after one shared
 * text normalisation. Records whose actor is the case's first actor form a main list that is
 * always kept; others become candidates only with a signal and enough score. Main records fill the
 * limit first, candidates fill the rest, and to_rank_results numbers the list.
 */
#include "engine/rank.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace hl {

namespace {

// Defaults used when neither the options nor the case supply a value; kMaxLimit caps any requested
// result count.
constexpr uint32_t kDefaultLimit = 80;
constexpr uint32_t kMaxLimit = 400;
constexpr float kDefaultMinScore = 0.8f;
constexpr float kDefaultMinTextSim = 0.34f;
constexpr float kDefaultActorWeight = 2.5f;
constexpr float kDefaultRelatedWeight = 1.0f;
constexpr float kDefaultTextWeight = 2.0f;

// Zero-width characters are dropped in normalisation, so names differing only by them compare
// equal.
bool is_zero_width(UChar32 c) { return c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF; }

bool is_hangul_syllable(UChar32 c) { return c >= 0xAC00 && c <= 0xD7A3; }

// Lower-cases with the full mapping of the root locale.
std::string icu_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr,
                              status);
    // On ICU failure the input comes back unchanged and is then squeezed with no case folding at
    // all, not even ASCII.
    if (U_FAILURE(status)) return std::string(s);
    return out;
}

// Drops zero-width characters and collapses white space, appending to
// `out`. With `fold_ascii` it also maps A-Z to a-z and gives up (returning
// false) at the first character that lower-casing would change otherwise.
bool squeeze(std::string_view s, bool fold_ascii, std::string& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto len = static_cast<int32_t>(s.size());
    const size_t base = out.size();
    // A gap is noted only after something was written since base, and a blank is emitted only
    // before the next kept character, so " Ab, a tab, C " becomes "ab c".
    bool gap = false;
    int32_t i = 0;
    while (i < len) {
        if (p[i] < 0x80) {
            char ch = static_cast<char>(p[i++]);
            if (ch == ' ' || (ch >= 0x09 && ch <= 0x0D)) {
                gap = out.size() > base;
                continue;
            }
            if (gap) {
                out.push_back(' ');
                gap = false;
            }
            if (fold_ascii && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            out.push_back(ch);
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, len, c);
        // Hangul syllables have no case and are not white space.
        if (!is_hangul_syllable(c)) {
            if (c < 0) {
                // Ill-formed bytes force the ICU pass; in the non-folding squeeze they are copied
                // through as they stand.
                if (fold_ascii) return false;
            } else {
                if (fold_ascii && u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED)) return false;
                if (is_zero_width(c)) continue;
                if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
                    gap = out.size() > base;
                    continue;
                }
            }
        }
        if (gap) {
            out.push_back(' ');
            gap = false;
        }
        out.append(s.data() + start, static_cast<size_t>(i - start));
    }
    return true;
}

void normalize_into(std::string_view text, std::string& out) {
    out.clear();
    // Most texts change case only in ASCII (Hangul has no case): then ICU's pass is not needed.
    if (squeeze(text, true, out)) return;
    // The aborted fast pass left partial output here; ICU then lower-cases the whole text and
    // squeeze only handles space and zero-width characters.
    out.clear();
    squeeze(icu_lower(text), false, out);
}

// Token characters are ASCII letters and digits, Hangul syllables and the compatibility jamo
// range; any other character splits tokens.
bool is_token_char(UChar32 c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_hangul_syllable(c) ||
           (c >= 0x3131 && c <= 0x3163);
}

// Scores compare as 32-bit floats; a NaN on either side counts as equal.
int compare_score_desc(float a, float b) {
    // Every comparison with NaN is false, so such pairs return 0 and fall through to the next key.
    if (a > b) return -1;
    if (a < b) return 1;
    return 0;
}

int compare_bytes(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool main_before(std::string_view ts_a, float score_a, std::string_view id_a, std::string_view ts_b, float score_b,
                 std::string_view id_b) {
    // ts_b and ts_a are swapped to get the descending order; timestamps compare as raw bytes, not
    // as parsed times.
    if (int c = compare_bytes(ts_b, ts_a)) return c < 0;
    if (int c = compare_score_desc(score_a, score_b)) return c < 0;
    return id_a < id_b;
}

bool candidate_before(std::string_view ts_a, float score_a, std::string_view id_a, std::string_view ts_b,
                      float score_b, std::string_view id_b) {
    if (int c = compare_score_desc(score_a, score_b)) return c < 0;
    if (int c = compare_bytes(ts_b, ts_a)) return c < 0;
    return id_a < id_b;
}

// The parameters of one ranking run, copied into every record's components.
struct Settings {
    uint32_t limit = kDefaultLimit;
    float minScore = kDefaultMinScore;
    float minTextSim = kDefaultMinTextSim;
    float wActor = kDefaultActorWeight;
    float wRelated = kDefaultRelatedWeight;
    float wText = kDefaultTextWeight;
};

Settings effective_settings(const CaseItem& case_item, const std::optional<RankOpts>& opts) {
    Settings s;
    // A maxResults in the options overrides the case's; the result is clamped to 1..400, so 0
    // becomes 1 and 1000 becomes 400.
    if (opts && opts->maxResults)
        s.limit = *opts->maxResults;
    else if (case_item.maxResults)
        s.limit = *case_item.maxResults;
    if (s.limit == 0) s.limit = 1;
    if (s.limit > kMaxLimit) s.limit = kMaxLimit;
    // Thresholds and weights come only from the options; unset ones keep the defaults.
    if (opts) {
        if (opts->minScore) s.minScore = *opts->minScore;
        if (opts->minTextSim) s.minTextSim = *opts->minTextSim;
        if (opts->weights) {
            if (opts->weights->actor) s.wActor = *opts->weights->actor;
            if (opts->weights->related) s.wRelated = *opts->weights->related;
            if (opts->weights->text) s.wText = *opts->weights->text;
        }
    }
    return s;
}

// A record that passed selection; the record itself is borrowed until the output is built.
struct Scored {
    const RecordItem* record;
    RankComponents components;
    float score;
};

// The ranking label always leads; the main-party label takes precedence over the plain actor-match
// one, and the keyword count appears only when the query had tokens.
std::vector<std::string> make_reasons(const RankComponents& c, bool period_active) {
    std::vector<std::string> r;
    r.reserve(4);
    r.emplace_back("자동(랭킹)");
    if (c.isMainActor)
        r.emplace_back("주요 당사자(기본 포함)");
    else if (c.actorMatch)
        r.emplace_back("당사자 일치");
    if (c.relatedHits > 0) r.push_back("관련자 일치 " + std::to_string(c.relatedHits) + "명");
    if (c.qTotal > 0) r.push_back("키워드 " + std::to_string(c.qHit) + "/" + std::to_string(c.qTotal));
    if (period_active) r.emplace_back("기간 내");
    return r;
}

RankCandidate to_candidate(const Scored& s, bool period_active) {
    return RankCandidate{s.record->id, s.record->ts, make_reasons(s.components, period_active), s.components,
                         s.score};
}

}  // namespace

std::string normalize_text(std::string_view text) {
    std::string out;
    normalize_into(text, out);
    return out;
}

// White space ends a run like any other character that is not a token
// character, so the query needs no trimming first.
std::vector<std::string> query_tokens(std::string_view q) {
    std::vector<std::string> tokens;
    const auto* p = reinterpret_cast<const uint8_t*>(q.data());
    const auto len = static_cast<int32_t>(q.size());
    int32_t run = -1;  // start of the current run of token characters
    auto end_run = [&](int32_t end) {
        if (run < 0) return;
        // Runs under 2 bytes after normalising are dropped, so "a1 x" yields only "a1", while one
        // Hangul syllable, 3 bytes in UTF-8, is kept.
        std::string t = normalize_text(q.substr(static_cast<size_t>(run), static_cast<size_t>(end - run)));
        if (t.size() >= 2) tokens.push_back(std::move(t));
        run = -1;
    };
    int32_t i = 0;
    while (i < len) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, len, c);
        // Ill-formed bytes (c negative) end a run like any non-token character.
        if (c >= 0 && is_token_char(c)) {
            if (run < 0) run = start;
        } else {
            end_run(start);
        }
    }
    end_run(len);
    return tokens;
}

bool order_main_actor_hits(const RankCandidate& a, const RankCandidate& b) {
    return main_before(a.ts, a.score, a.id, b.ts, b.score, b.id);
}

bool order_candidates(const RankCandidate& a, const RankCandidate& b) {
    return candidate_before(a.ts, a.score, a.id, b.ts, b.score, b.id);
}

std::vector<RankResult> to_rank_results(std::vector<RankCandidate> candidates) {
    std::vector<RankResult> out;
    out.reserve(candidates.size());
    uint32_t rank = 0;
    for (auto& c : candidates)
        out.push_back(RankResult{std::move(c.id), c.score, ++rank, std::move(c.reasons), c.components});
    return out;
}

std::vector<RankResult> rank_records(const std::vector<RecordItem>& records, const CaseItem& case_item,
                                     const std::optional<RankOpts>& opts) {
    const Settings set = effective_settings(case_item, opts);
    const std::vector<std::string> tokens = query_tokens(case_item.query);
    const auto q_total = static_cast<uint32_t>(tokens.size());

    // Every actor's non-empty normalised name is a party; the first actor's, when non-empty, is
    // also the main party, so a main-party record always has actorMatch.
    std::unordered_set<std::string> parties;
    std::string name;
    for (const auto& a : case_item.actors) {
        normalize_into(a.name, name);
        if (!name.empty()) parties.insert(name);
    }
    std::optional<std::string> main_party;
    if (!case_item.actors.empty()) {
        normalize_into(case_item.actors.front().name, name);
        if (!name.empty()) main_party = name;
    }
    // A period is active when either bound is set; bounds are inclusive, compared as raw strings
    // against rec.ts, and records outside are dropped before scoring.
    const bool period_active = !case_item.timeFrom.empty() || !case_item.timeTo.empty();

    std::vector<Scored> main_list;
    std::vector<Scored> candidate_list;
    std::string summary;
    for (const auto& rec : records) {
        if (period_active) {
            if (!case_item.timeFrom.empty() && rec.ts < case_item.timeFrom) continue;
            if (!case_item.timeTo.empty() && rec.ts > case_item.timeTo) continue;
        }
        RankComponents c;
        normalize_into(rec.actor.name, name);
        // Empty names never count: they are kept out of parties and rejected here and in the
        // related loop.
        c.actorMatch = !name.empty() && !parties.empty() && parties.count(name) > 0;
        c.isMainActor = main_party && name == *main_party;
        for (const auto& r : rec.related) {
            normalize_into(r.name, name);
            // Each related entry counts, so a party listed twice adds two hits.
            if (!name.empty() && parties.count(name) > 0) ++c.relatedHits;
        }
        c.qTotal = q_total;
        if (q_total > 0) {
            normalize_into(rec.summary, summary);
            for (const auto& t : tokens)
                if (memmem(summary.data(), summary.size(), t.data(), t.size()) != nullptr) ++c.qHit;
            c.textSim = static_cast<float>(c.qHit) / static_cast<float>(q_total);
        }
        c.actorScore = c.actorMatch ? set.wActor : 0.0f;
        c.relatedScore = static_cast<float>(c.relatedHits) * set.wRelated;
        c.keywordScore = set.wText * c.textSim;
        // With default weights, an actor match, one related hit and textSim 0.5 give 2.5 + 1.0 +
        // 1.0 = 4.5.
        const float score = (c.actorScore + c.relatedScore) + c.keywordScore;
        // The weights and thresholds used are stored per record so each result shows how its score
        // was formed.
        c.wActor = set.wActor;
        c.wRelated = set.wRelated;
        c.wText = set.wText;
        c.minScore = set.minScore;
        c.minTextSim = set.minTextSim;
        if (period_active) c.inRange = true;

        // Main-party records skip the signal test and minScore, so they are kept even at score 0.
        if (c.isMainActor) {
            main_list.push_back(Scored{&rec, c, score});
        } else {
            // With defaults, textSim 0.5 alone gives 1.0 and passes; textSim 0.25 misses the 0.34
            // text threshold and has no other signal.
            const bool signal = c.relatedHits > 0 || c.actorMatch || (q_total > 0 && c.textSim >= set.minTextSim);
            if (signal && score >= set.minScore) candidate_list.push_back(Scored{&rec, c, score});
        }
    }

    // stable_sort keeps input order among records the comparator cannot separate, such as equal
    // keys or NaN scores.
    std::stable_sort(main_list.begin(), main_list.end(), [](const Scored& a, const Scored& b) {
        return main_before(a.record->ts, a.score, a.record->id, b.record->ts, b.score, b.record->id);
    });
    std::stable_sort(candidate_list.begin(), candidate_list.end(), [](const Scored& a, const Scored& b) {
        return candidate_before(a.record->ts, a.score, a.record->id, b.record->ts, b.score, b.record->id);
    });

    std::vector<RankCandidate> output;
    const size_t limit = set.limit;
    for (const auto& s : main_list) {
        if (output.size() >= limit) break;
        output.push_back(to_candidate(s, period_active));
    }
    if (output.size() < limit) {
        const size_t remaining = limit - output.size();
        // Only the first remaining candidates are visited; one whose id is already in the output
        // is skipped, not replaced, so the output can end below the limit.
        const size_t walk = std::min(remaining, candidate_list.size());
        for (size_t k = 0; k < walk; ++k) {
            const Scored& s = candidate_list[k];
            const bool repeated = std::any_of(output.begin(), output.end(),
                                              [&](const RankCandidate& o) { return o.id == s.record->id; });
            if (!repeated) output.push_back(to_candidate(s, period_active));
        }
    }
    return to_rank_results(std::move(output));
}

}  // namespace hl
