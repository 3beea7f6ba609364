/*
 * Builds the field tables that RecordDesc hands out for five record types. Each entry ties a
 * member to the key names it is read under and to a Presence. Every entry that is not Required
 * also carries Position::MayEnd. Each table is a function-local static: it is built on the first
 * call and then returned by reference, so every caller shares one object. The entries repeat, in
 * the same order, the tables that the structs' own fields() hold in records.hpp, so a change made
 * to only one side leaves the two differing.
 */
#include "model/records.hpp"

namespace hl::decode {

using P = Presence;
using Pos = Position;

const Fields<ActorRef>& RecordDesc<ActorRef>::fields() {
    static const Fields<ActorRef> f{
        field(&ActorRef::type, {"type"}, P::Required),
        field(&ActorRef::name, {"name"}, P::Required),
    };
    return f;
}

const Fields<RecordItem>& RecordDesc<RecordItem>::fields() {
    // related is the one entry here marked Defaulted and MayEnd, even though the Required place,
    // placeOther and summary entries still follow it.
    static const Fields<RecordItem> f{
        field(&RecordItem::id, {"id"}, P::Required),
        field(&RecordItem::ts, {"ts"}, P::Required),
        field(&RecordItem::storeType, {"storeType"}, P::Required),
        field(&RecordItem::storeOther, {"storeOther"}, P::Required),
        field(&RecordItem::lv, {"lv"}, P::Required),
        field(&RecordItem::actor, {"actor"}, P::Required),
        field(&RecordItem::related, {"related"}, P::Defaulted, Pos::MayEnd),
        field(&RecordItem::place, {"place"}, P::Required),
        field(&RecordItem::placeOther, {"placeOther"}, P::Required),
        field(&RecordItem::summary, {"summary"}, P::Required),
    };
    return f;
}

const Fields<CaseItem>& RecordDesc<CaseItem>::fields() {
    // Only id and title are Required; the other five entries are Defaulted or Optional, and each
    // of them carries MayEnd.
    static const Fields<CaseItem> f{
        field(&CaseItem::id, {"id"}, P::Required),
        field(&CaseItem::title, {"title"}, P::Required),
        field(&CaseItem::query, {"query"}, P::Defaulted, Pos::MayEnd),
        field(&CaseItem::timeFrom, {"timeFrom"}, P::Defaulted, Pos::MayEnd),
        field(&CaseItem::timeTo, {"timeTo"}, P::Defaulted, Pos::MayEnd),
        field(&CaseItem::maxResults, {"maxResults"}, P::Optional, Pos::MayEnd),
        field(&CaseItem::actors, {"actors"}, P::Defaulted, Pos::MayEnd),
    };
    return f;
}

const Fields<RankOpts>& RecordDesc<RankOpts>::fields() {
    // maxResults is listed under two key names, "maxResults" and "limit"; every other entry in
    // these tables names exactly one.
    static const Fields<RankOpts> f{
        field(&RankOpts::maxResults, {"maxResults", "limit"}, P::Optional, Pos::MayEnd),
        field(&RankOpts::weights, {"weights"}, P::Optional, Pos::MayEnd),
        field(&RankOpts::minScore, {"minScore"}, P::Optional, Pos::MayEnd),
        field(&RankOpts::minTextSim, {"minTextSim"}, P::Optional, Pos::MayEnd),
    };
    return f;
}

const Fields<RankWeights>& RecordDesc<RankWeights>::fields() {
    static const Fields<RankWeights> f{
        field(&RankWeights::actor, {"actor"}, P::Optional, Pos::MayEnd),
        field(&RankWeights::related, {"related"}, P::Optional, Pos::MayEnd),
        field(&RankWeights::text, {"text"}, P::Optional, Pos::MayEnd),
    };
    return f;
}

}  // namespace hl::decode
