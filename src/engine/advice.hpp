// The fixed response guides of a case.
#pragma once

#include "model/call.hpp"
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
};

}  // namespace hl

// A guide's fields, in the order they are written.
namespace hl::decode {
template <>
struct RecordDesc<AdviceItem> {
    static constexpr const char* name = "AdviceItem";
    static const Fields<AdviceItem>& fields();
};
}  // namespace hl::decode

namespace hl {

// The three guides; neither argument is read. Ids come from the wall clock,
// each strictly above the one before, so the guides of one answer differ.
std::vector<AdviceItem> build_advice(const std::vector<RecordItem>& records, const CaseItem& case_item);

// "ADV_" and a millisecond count since 1970 that is above `after` (when given).
std::string make_advice_id(std::optional<int64_t> after = std::nullopt, int64_t* used_ms = nullptr);

std::string serialize_advice_item(const AdviceItem& item);
std::string serialize_advice_list(const std::vector<AdviceItem>& items);

// The engine_advise command: decodes `records` and `caseItem`, then answers the guides.
Answer cmd_engine_advise(const Call& call);

}  // namespace hl
