// The fuzzer starts from fuzz/seeds/: one valid call of every command it runs
// (all but the update check, which would reach the release host, and the
// window's commands, which have no body off the window), and calls at the
// reader's bound of values.
#include "main/commands.hpp"
#include "main/envelope.hpp"

#include "../../fuzz/fuzz_bounds.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FuzzSeeds, EveryCommandTheFuzzerRunsHasASeedAndEverySeedACommand) {
    const fs::path dir = fs::path(HEARTHLOG_SOURCE_DIR) / "fuzz" / "seeds";
    std::set<std::string> seeded;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        auto call = hl::parse_envelope(text);
        ASSERT_TRUE(call) << entry.path() << " is no invoke message";
        const hl::Command* command = hl::find_command(call->cmd);
        EXPECT_TRUE(command && command->body) << entry.path() << " calls " << call->cmd << ", which has no body";
        seeded.insert(call->cmd);
    }
    // One seed is over the fuzzer's bound of values, and one just within it.
    size_t over = 0, within = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        hl::json::ParseError error;
        auto read = hl::json::parse(text, &error, fuzz::kMaxValues);
        if (!read && error.too_many_values) ++over;
        if (read && !hl::json::parse(text, nullptr, fuzz::kMaxValues - 50)) ++within;
    }
    EXPECT_GE(over, 1u) << "no seed in fuzz/seeds/ is over the fuzzer's bound of values";
    EXPECT_GE(within, 1u) << "no seed in fuzz/seeds/ is just within the fuzzer's bound of values";
    for (const hl::Command& c : hl::command_table()) {
        if (c.needs_window() || c.lane == hl::Lane::update) continue;
        EXPECT_TRUE(seeded.count(std::string(c.name))) << "no seed in fuzz/seeds/ calls " << c.name;
    }
}

}  // namespace
