// Small builders for ranking tests.
#pragma once

#include "engine/rank.hpp"

#include <string>
#include <vector>

namespace rank_fixture {

// Builds a record whose actor and related entries get fixed types; the ranking tests show types
// are ignored, so only the names matter.
inline hl::RecordItem rec(std::string id, std::string ts, std::string actor, std::vector<std::string> related = {},
                          std::string summary = "") {
    hl::RecordItem r;
    r.id = std::move(id);
    r.ts = std::move(ts);
    r.actor = {"학생", std::move(actor)};
    for (auto& n : related) r.related.push_back({"학부모", std::move(n)});
    r.summary = std::move(summary);
    return r;
}

// Case id and title are fixed; the first name given becomes the main party.
inline hl::CaseItem case_of(std::vector<std::string> parties, std::string query = "") {
    hl::CaseItem c;
    c.id = "CASE_1";
    c.title = "사건";
    c.query = std::move(query);
    for (auto& n : parties) c.actors.push_back({"학부모", std::move(n)});
    return c;
}

// Lets tests compare result order by id alone.
inline std::vector<std::string> ids(const std::vector<hl::RankResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r.id);
    return out;
}

}  // namespace rank_fixture
