// What a dialog shows of a long text: cut before a character, within its bytes and lines.
#include "main/window_requests.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DialogText, CutsLongTextsBeforeACharacter) {
    std::string lines;
    for (int i = 0; i < 50; ++i) lines += "줄\n";
    struct Case {
        std::string text;
        size_t bytes, max_lines;
        std::string shown;
    } cases[] = {
        {"안내", 10, 1, "안내"},
        {"", 10, 1, ""},
        {"abcdef", 6, 1, "abcdef"},
        {"abcdefg", 6, 1, "abcdef…"},
        {"가나다", 7, 1, "가나…"},  // 7 bytes end inside 다: cut before it
        {"가나다", 8, 1, "가나…"},
        {"가나다", 9, 1, "가나다"},
        {"a\nb\nc", 100, 2, "a\nb…"},
        {"a\nb\n", 100, 2, "a\nb…"},
        {lines, 4096, 40, lines.substr(0, 39 * 4 + 3) + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(hl::dialog_text(c.text, c.bytes, c.max_lines), c.shown) << c.text;
    // Two million characters, as a page could send them.
    std::string huge;
    for (int i = 0; i < 400000; ++i) huge += "긴 안내 ";
    const std::string shown = hl::dialog_text(huge, hl::kDialogMessageBytes, hl::kDialogMessageLines);
    EXPECT_LE(shown.size(), hl::kDialogMessageBytes + std::string("…").size());
    EXPECT_EQ(huge.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
}

}  // namespace
