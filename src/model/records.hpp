// Records of the ranking commands, as the native side reads them.
#pragma once

#include "model/fields.hpp"

#include <optional>
#include <string>
#include <vector>

namespace hl {

// Pairs a type text with a name, both Required. It serves as the single actor of a RecordItem and
// as each element of the related and actors lists.
struct ActorRef {
    std::string type;
    std::string name;

    static constexpr const char* record_name = "ActorRef";
    // The table is built once, on the first call, as a function-local static and handed out by
    // reference, so all callers share its entries and their order; records.cpp repeats the same
    // entries for RecordDesc<ActorRef>.
    static const Fields<ActorRef>& fields() {
        static const Fields<ActorRef> f{
            field(&ActorRef::type, {"type"}, Presence::Required),
            field(&ActorRef::name, {"name"}, Presence::Required),
        };
        return f;
    }
};

struct RecordItem {
    std::string id;
    std::string ts;
    std::string storeType;
    std::string storeOther;
    std::string lv;
    ActorRef actor;
    // related is the one RecordItem entry marked Defaulted rather than Required, and the only one
    // with Position::MayEnd, although Required entries come after it in the table.
    std::vector<ActorRef> related;
    std::string place;
    std::string placeOther;
    std::string summary;

    static constexpr const char* record_name = "RecordItem";
    // Lists the ten members in the order they are declared, each under its own member name as the
    // single key.
    static const Fields<RecordItem>& fields() {
        static const Fields<RecordItem> f{
            field(&RecordItem::id, {"id"}, Presence::Required),
            field(&RecordItem::ts, {"ts"}, Presence::Required),
            field(&RecordItem::storeType, {"storeType"}, Presence::Required),
            field(&RecordItem::storeOther, {"storeOther"}, Presence::Required),
            field(&RecordItem::lv, {"lv"}, Presence::Required),
            field(&RecordItem::actor, {"actor"}, Presence::Required),
            field(&RecordItem::related, {"related"}, Presence::Defaulted, Position::MayEnd),
            field(&RecordItem::place, {"place"}, Presence::Required),
            field(&RecordItem::placeOther, {"placeOther"}, Presence::Required),
            field(&RecordItem::summary, {"summary"}, Presence::Required),
        };
        return f;
    }
};

struct CaseItem {
    std::string id;
    std::string title;
    std::string query;
    std::string timeFrom;
    std::string timeTo;
    // Being a std::optional, an unset maxResults stays apart from one given as zero; it is the
    // only Optional entry of CaseItem.
    std::optional<uint32_t> maxResults;
    std::vector<ActorRef> actors;

    static constexpr const char* record_name = "CaseItem";
    static const Fields<CaseItem>& fields() {
        // Only id and title are Required; query, timeFrom, timeTo and actors are Defaulted,
        // maxResults is Optional, and all five of these carry MayEnd.
        static const Fields<CaseItem> f{
            field(&CaseItem::id, {"id"}, Presence::Required),
            field(&CaseItem::title, {"title"}, Presence::Required),
            field(&CaseItem::query, {"query"}, Presence::Defaulted, Position::MayEnd),
            field(&CaseItem::timeFrom, {"timeFrom"}, Presence::Defaulted, Position::MayEnd),
            field(&CaseItem::timeTo, {"timeTo"}, Presence::Defaulted, Position::MayEnd),
            field(&CaseItem::maxResults, {"maxResults"}, Presence::Optional, Position::MayEnd),
            field(&CaseItem::actors, {"actors"}, Presence::Defaulted, Position::MayEnd),
        };
        return f;
    }
};

struct RankWeights {
    // Each weight is a std::optional, so a weight that is not set differs from one given as 0.0.
    std::optional<float> actor;
    std::optional<float> related;
    std::optional<float> text;

    static constexpr const char* record_name = "RankWeights";
    static const Fields<RankWeights>& fields() {
        // All three entries are Optional with MayEnd, so the table marks none of them Required.
        static const Fields<RankWeights> f{
            field(&RankWeights::actor, {"actor"}, Presence::Optional, Position::MayEnd),
            field(&RankWeights::related, {"related"}, Presence::Optional, Position::MayEnd),
            field(&RankWeights::text, {"text"}, Presence::Optional, Position::MayEnd),
        };
        return f;
    }
};

struct RankOpts {
    std::optional<uint32_t> maxResults;
    // weights nests a whole RankWeights inside a std::optional, so a RankOpts may hold no weights
    // at all, or weights with every field unset.
    std::optional<RankWeights> weights;
    std::optional<float> minScore;
    std::optional<float> minTextSim;

    static constexpr const char* record_name = "RankOpts";
    static const Fields<RankOpts>& fields() {
        // maxResults takes either key name, "maxResults" or "limit"; it is the only entry in these
        // tables with more than one.
        static const Fields<RankOpts> f{
            field(&RankOpts::maxResults, {"maxResults", "limit"}, Presence::Optional, Position::MayEnd),
            field(&RankOpts::weights, {"weights"}, Presence::Optional, Position::MayEnd),
            field(&RankOpts::minScore, {"minScore"}, Presence::Optional, Position::MayEnd),
            field(&RankOpts::minTextSim, {"minTextSim"}, Presence::Optional, Position::MayEnd),
        };
        return f;
    }
};

}  // namespace hl
