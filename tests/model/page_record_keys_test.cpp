// The page sends the ranking commands only the members of a record that the
// engine decodes; it reads them from frontend/src/cases/engine_record_keys.json,
// which must list the record table's keys in its order.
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

TEST(PageRecordKeys, AreTheRankingRecordsFieldsInTableOrder) {
    const fs::path file = fs::path(HEARTHLOG_SOURCE_DIR) / "frontend" / "src" / "cases" / "engine_record_keys.json";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << file;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto list = hl::json::parse(text);
    ASSERT_TRUE(list && list->is_array()) << file << " is no JSON list";
    std::vector<std::string> page;
    for (const auto& key : list->as_array()) {
        ASSERT_TRUE(key.is_string()) << file << " holds a key that is no text";
        page.push_back(key.as_string());
    }
    std::vector<std::string> table;
    for (const auto& f : hl::RecordItem::fields()) table.emplace_back(f.keys.front());
    EXPECT_EQ(page, table);
}

}  // namespace
