/*
 * Produces the fixed response guides of a case, one AdviceItem per kGuides entry in table order.
 * Each id comes from make_advice_id, given the previous guide's millisecond value, so the ids of
 * one call strictly increase.
 */
#include "engine/advice.hpp"

#include <chrono>

namespace hl {

namespace {

struct Guide {
    const char* title;
    const char* body;
    const char* level;
    const char* tag;
    const char* rule;
};

constexpr Guide kGuides[] = {
    {"증빙 정리", "시간순으로 사실만 정리하고, 원본 증빙(녹취/문서/메신저)을 함께 묶어두세요.", "info", "정리",
     "proto:pack"},
    {"상대에게 전달", "감정 표현 대신 사실과 조치만 전달하고, 필요하면 외부 전문기관/관리자 경로를 안내하세요.", "warn",
     "대화", "proto:talk"},
    {"후속 조치", "내부 보고/기록 보관/재발 방지 계획을 남겨두면 추후 방어에 도움이 됩니다.", "info", "후속",
     "proto:follow"},
};

}  // namespace

std::string make_advice_id(std::optional<int64_t> after, int64_t* used_ms) {
    using namespace std::chrono;
    int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Keeps ids rising when the clock has not moved or went back: with after 1000 and a reading of
    // 1000, ms becomes 1001 and the id is ADV_1001.
    if (after && ms <= *after) ms = *after + 1;
    if (used_ms) *used_ms = ms;
    return "ADV_" + std::to_string(ms);
}

std::vector<AdviceItem> build_advice(const std::vector<RecordItem>&, const CaseItem&) {
    std::vector<AdviceItem> out;
    std::optional<int64_t> last;
    for (const auto& g : kGuides) {
        int64_t ms = 0;
        std::string id = make_advice_id(last, &ms);
        last = ms;
        out.push_back(AdviceItem{std::move(id), "1970-01-01T00:00:00Z", g.title, g.body, g.level, {g.tag}, "active",
                                 std::string(g.rule)});
    }
    return out;
}

}  // namespace hl
