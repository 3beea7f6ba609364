// The page declares a record's fields once, in
// frontend/src/core/record_fields.json; the ones it marks for the engine are
// the members it sends the ranking commands, and must be the record table's
// fields in its order, each of the shape the engine decodes.
#include "model/json.hpp"
#include "model/records.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct PageField {
    std::string name;
    std::string kind;
};

// The page's fields that go to the engine, in the page's order.
std::vector<PageField> page_engine_fields() {
    const fs::path file = fs::path(HEARTHLOG_SOURCE_DIR) / "frontend" / "src" / "core" / "record_fields.json";
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << file;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto table = hl::json::parse(text);
    std::vector<PageField> out;
    const hl::json::Value* fields = table && table->is_object() ? table->find("fields") : nullptr;
    EXPECT_TRUE(fields && fields->is_array()) << file << " holds no list of fields";
    if (!fields || !fields->is_array()) return out;
    for (const auto& row : fields->as_array()) {
        const auto* name = row.is_object() ? row.find("name") : nullptr;
        const auto* kind = row.is_object() ? row.find("kind") : nullptr;
        const auto* engine = row.is_object() ? row.find("engine") : nullptr;
        EXPECT_TRUE(name && name->is_string() && kind && kind->is_string() && engine && engine->is_bool())
            << file << " holds a field without a name, a kind or an engine mark";
        if (!name || !name->is_string() || !kind || !kind->is_string() || !engine || !engine->is_bool()) continue;
        if (engine->as_bool()) out.push_back({name->as_string(), kind->as_string()});
    }
    return out;
}

TEST(PageRecordKeys, AreTheRankingRecordsFieldsInTableOrder) {
    std::vector<std::string> page;
    for (const auto& f : page_engine_fields()) page.push_back(f.name);
    std::vector<std::string> table;
    for (const auto& f : hl::RecordItem::fields()) table.emplace_back(f.keys.front());
    EXPECT_EQ(page, table);
}

// A party (or a list of them) is the engine's party record; every other kind
// is a text.
TEST(PageRecordKeys, GiveEachFieldTheShapeTheEngineDecodes) {
    const auto page = page_engine_fields();
    const auto& table = hl::RecordItem::fields();
    ASSERT_EQ(page.size(), table.size());
    std::vector<std::string> party_keys;
    for (const auto& f : hl::ActorRef::fields()) party_keys.emplace_back(f.keys.front());
    for (size_t i = 0; i < page.size(); ++i) {
        const bool party = page[i].kind == "party" || page[i].kind == "parties";
        ASSERT_EQ(party, table[i].record != nullptr) << page[i].name << " (" << page[i].kind << ")";
        if (!party) continue;
        std::vector<std::string> keys;
        for (const auto& k : table[i].record()) keys.emplace_back(k.keys.front());
        EXPECT_EQ(keys, party_keys) << page[i].name;
    }
}

}  // namespace
