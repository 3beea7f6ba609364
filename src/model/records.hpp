// Records of the ranking commands, as the native side reads them.
#pragma once

#include "model/fields.hpp"

#include <optional>
#include <string>
#include <vector>

namespace hl {

struct ActorRef {
    std::string type;
    std::string name;
};

struct RecordItem {
    std::string id;
    std::string ts;
    std::string storeType;
    std::string storeOther;
    std::string lv;
    ActorRef actor;
    std::vector<ActorRef> related;
    std::string place;
    std::string placeOther;
    std::string summary;
};

struct CaseItem {
    std::string id;
    std::string title;
    std::string query;
    std::string timeFrom;
    std::string timeTo;
    std::optional<uint32_t> maxResults;
    std::vector<ActorRef> actors;
};

struct RankWeights {
    std::optional<float> actor;
    std::optional<float> related;
    std::optional<float> text;
};

struct RankOpts {
    std::optional<uint32_t> maxResults;
    std::optional<RankWeights> weights;
    std::optional<float> minScore;
    std::optional<float> minTextSim;
};

}  // namespace hl

namespace hl::decode {

template <>
struct RecordDesc<ActorRef> {
    static constexpr const char* name = "ActorRef";
    static const Fields<ActorRef>& fields();
};
template <>
struct RecordDesc<RecordItem> {
    static constexpr const char* name = "RecordItem";
    static const Fields<RecordItem>& fields();
};
template <>
struct RecordDesc<CaseItem> {
    static constexpr const char* name = "CaseItem";
    static const Fields<CaseItem>& fields();
};
template <>
struct RecordDesc<RankOpts> {
    static constexpr const char* name = "RankOpts";
    static const Fields<RankOpts>& fields();
};
template <>
struct RecordDesc<RankWeights> {
    static constexpr const char* name = "RankWeights";
    static const Fields<RankWeights>& fields();
};

}  // namespace hl::decode
