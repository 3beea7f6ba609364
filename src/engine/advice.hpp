// The fixed response guides of a case.
#pragma once

#include "model/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hl {

struct AdviceItem {
    std::string id;
    std::string ts;
    std::string title;
    std::string body;
    std::string level;
    std::vector<std::string> tags;
    std::string state;
    std::optional<std::string> ruleId;

    static constexpr const char* record_name = "AdviceItem";
    static const Fields<AdviceItem>& fields() {
        static const Fields<AdviceItem> f{
            field(&AdviceItem::id, {"id"}, Presence::Required),
            field(&AdviceItem::ts, {"ts"}, Presence::Required),
            field(&AdviceItem::title, {"title"}, Presence::Required),
            field(&AdviceItem::body, {"body"}, Presence::Required),
            field(&AdviceItem::level, {"level"}, Presence::Required),
            field(&AdviceItem::tags, {"tags"}, Presence::Required),
            field(&AdviceItem::state, {"state"}, Presence::Required),
            field(&AdviceItem::ruleId, {"ruleId"}, Presence::Optional),
        };
        return f;
    }
};

// The three guides; neither argument is read. Ids come from the wall clock,
// each strictly above the one before, so the guides of one answer differ.
std::vector<AdviceItem> build_advice(const std::vector<RecordItem>& records, const CaseItem& case_item);

// "ADV_" and a millisecond count since 1970 that is above `after` (when given).
std::string make_advice_id(std::optional<int64_t> after = std::nullopt, int64_t* used_ms = nullptr);

}  // namespace hl
