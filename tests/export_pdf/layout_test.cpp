// The layout engine and the report's text helpers, in process.
#include "export/case_report.hpp"
#include "export/font_platform.hpp"
#include "export/font_staging.hpp"
#include "pdf_tools.hpp"

#include <cmath>
#include <map>

namespace {

using namespace pdftest;
using namespace hl::pdf;

// Each case checks that insert_breaks adds a space after every n characters, counted in code
// points and not bytes. Text of exactly n characters gets no space. For example, 25 "가" at n = 24
// split after 72 bytes, since each "가" takes 3 bytes in UTF-8.
TEST(InsertBreaks, Table) {
    const std::string d64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string ga25;
    for (int i = 0; i < 25; ++i) ga25 += "가";
    struct Case {
        std::string in;
        size_t n;
        std::string out;
    } cases[] = {
        {"", 32, ""},
        {"abc", 32, "abc"},
        {std::string(32, 'x'), 32, std::string(32, 'x')},
        {std::string(33, 'x'), 32, std::string(32, 'x') + " x"},
        {d64, 32, d64.substr(0, 32) + " " + d64.substr(32)},
        {d64, 24, d64.substr(0, 24) + " " + d64.substr(24, 24) + " " + d64.substr(48)},
        {ga25, 24, ga25.substr(0, 24 * 3) + " 가"},  // characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(hl::insert_breaks(c.in, c.n), c.out) << c.in << " / " << c.n;
}

// The kind is trimmed, including U+3000, and matched without regard to case. Anything else, even a
// Korean word or "records", falls back to "기타".
TEST(CategoryLabel, Table) {
    struct Case {
        const char* kind;
        const char* label;
    } cases[] = {{"record", "기록"}, {"Record ", "기록"}, {" STEP\t", "조치"}, {"advisor", "권고"},
                 {"기록", "기타"},   {"", "기타"},        {"records", "기타"}, {"\u3000step\u3000", "조치"}};
    for (const auto& c : cases) EXPECT_EQ(hl::category_label(c.kind), c.label) << c.kind;
}

TEST(NextNonblankTrimmed, WalksPastBlankTexts) {
    // No-break space and U+3000 count as blank, just as ASCII spaces do.
    std::vector<std::string> texts = {"", "  a  ", " ", "\u00a0b\n", "\u3000"};
    size_t pos = 0;
    // The call skips index 0, returns index 1 trimmed, and leaves pos just past it (2).
    EXPECT_EQ(hl::next_nonblank_trimmed(texts, pos), "a");
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(hl::next_nonblank_trimmed(texts, pos), "b");
    // Once the rest is blank, it returns nullopt and pos stops at the end.
    EXPECT_EQ(hl::next_nonblank_trimmed(texts, pos), std::nullopt);
    EXPECT_EQ(pos, texts.size());
}

TEST(FramedTable, RefusesRowsOfAnotherWidth) {
    // Six column weights make every row need exactly six cells. A refused row is not stored, so
    // only the six-cell row counts.
    FramedTable t({1, 2, 1, 4, 2, 1});
    auto short_row = t.push_row(std::vector<Paragraph>(5));
    ASSERT_FALSE(short_row.ok()) << "accepted a short row";
    EXPECT_EQ(short_row.error(), "Expected 6 elements in table row, received 5");
    EXPECT_FALSE(t.push_row(std::vector<Paragraph>(7)).ok());
    ASSERT_TRUE(t.push_row(std::vector<Paragraph>(6)).ok());
    EXPECT_EQ(t.rows().size(), 1u);
}

class Layout : public ::testing::Test {
protected:
    TempDir tmp;
    std::optional<FontFamily> family;
    void SetUp() override {
        // Skips rather than fails on machines without the first report font.
        if (!fs::exists(hl::report_font_paths().front())) GTEST_SKIP() << "no system font";
        // Staging writes under TMPDIR, so it is pointed at this test's own folder just for the
        // call.
        setenv("TMPDIR", tmp.path().c_str(), 1);
        auto staged = hl::stage_report_fonts();
        unsetenv("TMPDIR");
        ASSERT_TRUE(staged.ok()) << staged.error();
        family = staged.release_value();
    }
    // A 10 pt body with 1.25 spacing and 18 mm margins. Later tests take the left edge as 18 × 72
    // / 25.4 ≈ 51.02 pt.
    Document doc() {
        Document d(*family);
        d.set_font_size(10);
        d.set_line_spacing(1.25);
        d.set_page_margins(18);
        return d;
    }
};

TEST_F(Layout, LineHeightComesFromTheHorizontalHeader) {
    // NanumGothic: ascender 920, descender -230, line gap 0, 1000 units per em.
    Document d = doc();
    // Line height is size × (ascender − descender + gap) / units per em × spacing: 10 × 1150 /
    // 1000 × 1.25 = 14.375 pt, for bold as well.
    EXPECT_DOUBLE_EQ(d.line_height(false, 10), 10 * 1.15 * 1.25);
    EXPECT_DOUBLE_EQ(d.line_height(true, 9), 9 * 1.15 * 1.25);

    d.push(Paragraph{"one\ntwo", Style{10, false}, Align::Left, {}});
    d.push(Paragraph{"three", Style{10, false}, Align::Left, Margins::vertical(3)});
    d.push(Paragraph{"가운데", Style{12, true}, Align::Center, {}});
    fs::path f = tmp.path() / "l.pdf";
    ASSERT_TRUE(d.render_to_file(f).ok());
    // "one\ntwo" gives two words on two lines, so w[0..3] are one, two, three and 가운데.
    auto w = pdf_words(f);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_NEAR(w[1].y_min - w[0].y_min, 14.375, 0.01);
    // 3 mm = 8.504 pt is added to one line's height.
    EXPECT_NEAR(w[2].y_min - w[1].y_min, 14.375 + 3 * 72 / 25.4, 0.01);  // 3 mm of margin above
    // The page is 595.2756 pt wide and the margins are equal, so a centred word's middle sits at
    // half the width.
    EXPECT_NEAR((w[3].x_min + w[3].x_max) / 2, 595.2756 / 2, 0.05);
}

TEST_F(Layout, BreaksOnlyAtSpacesAndLineFeedsAndKeepsEveryCharacter) {
    std::string text;
    // A line feed follows every 50th word and a space every other, giving 300 words "단어0".."단어299"
    // on six forced lines plus the breaks the width adds.
    for (int i = 0; i < 300; ++i) text += "단어" + std::to_string(i) + (i % 50 == 49 ? "\n" : " ");
    Document d = doc();
    d.push(Paragraph{text, Style{}, Align::Left, {}});
    fs::path f = tmp.path() / "b.pdf";
    ASSERT_TRUE(d.render_to_file(f).ok());
    auto w = pdf_words(f);
    ASSERT_EQ(w.size(), 300u);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].text, "단어" + std::to_string(i));
    // A line feed ends a line: word 50 starts a new line at the left edge.
    EXPECT_NEAR(w[50].x_min, 18 * 72 / 25.4, 0.01);
    EXPECT_GT(w[50].y_min, w[49].y_min);
}

TEST_F(Layout, ALongParagraphSetsEveryLineAsThatLineAlone) {
    // Kerned Latin pairs, Hangul, digits and a run without spaces, many times
    // longer than what is shaped at once: each line must print exactly as the
    // same words on a line of their own (no glyph lost, doubled or moved where
    // the text was cut for shaping).
    const std::string unit = "AVAWAY To Ty Va LT (fi) 학생이 수업 중에 교사에게 2024-03-01 AVAVAVAVAVAVAVAV 폭언을 ";
    // The text repeats the unit until it passes 40000 bytes.
    std::string text;
    while (text.size() < 40000) text += unit;
    Document whole = doc();
    whole.push(Paragraph{text, Style{}, Align::Left, {}});
    fs::path f1 = tmp.path() / "whole.pdf";
    ASSERT_TRUE(whole.render_to_file(f1).ok());
    auto w1 = pdf_words(f1);
    ASSERT_GT(w1.size(), 3000u);

    // The same lines, each its own segment.
    std::string lines;
    for (size_t i = 0; i < w1.size(); ++i) {
        // Words on the same page within 0.01 pt of height belong to one line. Any change starts a
        // new segment with a line feed.
        if (i > 0) lines += w1[i].page == w1[i - 1].page && std::abs(w1[i].y_min - w1[i - 1].y_min) < 0.01 ? " " : "\n";
        lines += w1[i].text;
    }
    Document apart = doc();
    apart.push(Paragraph{lines, Style{}, Align::Left, {}});
    fs::path f2 = tmp.path() / "apart.pdf";
    ASSERT_TRUE(apart.render_to_file(f2).ok());
    auto w2 = pdf_words(f2);
    ASSERT_EQ(w1.size(), w2.size());
    for (size_t i = 0; i < w1.size(); ++i) {
        ASSERT_EQ(w1[i].text, w2[i].text) << i;
        EXPECT_EQ(w1[i].page, w2[i].page) << i;
        EXPECT_NEAR(w1[i].x_min, w2[i].x_min, 0.01) << i << " " << w1[i].text;
        EXPECT_NEAR(w1[i].x_max, w2[i].x_max, 0.01) << i << " " << w1[i].text;
        EXPECT_NEAR(w1[i].y_min, w2[i].y_min, 0.01) << i << " " << w1[i].text;
    }
    std::string joined;
    for (const auto& w : w1) joined += w.text + " ";
    // The unit ends with one space and holds only single spaces, so rejoining the words with a
    // trailing space must give back the text byte for byte.
    EXPECT_EQ(joined, text);
}

TEST_F(Layout, AKeptHeadingMovesToTheNextPageWithItsFirstLine) {
    // 50 lines of 14.375 pt leave 21.1 pt of the 739.8 pt page: room for the
    // heading's line but not for it and the line after it.
    for (bool keep : {false, true}) {
        // The same document is built with and without keep_with_next. Only the heading's page may
        // differ.
        Document d = doc();
        // 50 lines × 14.375 = 718.75 pt of the 841.89 − 2 × 51.02 = 739.84 pt page.
        for (int i = 0; i < 50; ++i) d.push(Paragraph{"f" + std::to_string(i), Style{}, Align::Left, {}});
        Paragraph heading{"heading", Style{10, true}, Align::Left, {}};
        heading.keep_with_next = keep;
        d.push(heading);
        d.push(Paragraph{"body", Style{}, Align::Left, {}});
        fs::path f = tmp.path() / "k.pdf";
        ASSERT_TRUE(d.render_to_file(f).ok());
        std::map<std::string, int> page;
        for (const auto& w : pdf_words(f)) page[w.text] = w.page;
        EXPECT_EQ(page["f49"], 1);
        EXPECT_EQ(page["heading"], keep ? 2 : 1) << keep;
        EXPECT_EQ(page["body"], 2);
    }

    // A kept run taller than a page is set as it comes, without a blank page.
    Document d = doc();
    // 80 kept lines need 1150 pt. A page holds 51 of them (733.1 pt), so the run must start on
    // page 1 and end on page 2.
    for (int i = 0; i < 80; ++i) {
        Paragraph p{"k" + std::to_string(i), Style{}, Align::Left, {}};
        p.keep_with_next = true;
        d.push(p);
    }
    fs::path f = tmp.path() / "long.pdf";
    ASSERT_TRUE(d.render_to_file(f).ok());
    auto w = pdf_words(f);
    ASSERT_EQ(w.size(), 80u);
    EXPECT_EQ(w.front().page, 1);
    EXPECT_EQ(pdf_pages(f), 2);
}

TEST_F(Layout, AnElementTallerThanAPageIsRefused) {
    Document d = doc();
    // A 700 pt line is 700 × 1.15 × 1.25 ≈ 1006 pt tall, more than the 739.8 pt page. render()
    // must return this error instead of looping or cutting.
    d.push(Paragraph{"x", Style{700, false}, Align::Left, {}});
    auto rendered = d.render();
    ASSERT_FALSE(rendered.ok()) << "rendered";
    EXPECT_EQ(rendered.error(), "Could not fit an element on a new page");
}

}  // namespace
