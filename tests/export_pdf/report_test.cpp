// The case report as a reader gets it: export_case_pdf through hearthlog-invoke,
// read back with pdftotext, pdffonts and pdfinfo.
#include "pdf_tools.hpp"

#include "model/json.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using namespace pdftest;

const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kHash2 = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

std::string paper(const std::string& title, const std::string& hash, const std::string& overview,
                  const std::string& advisors, const std::string& facts, const std::string& records) {
    return "{\"title\":\"" + title + "\",\"caseId\":\" CASE_1 \",\"generatedAt\":\"2024-05-01 10:00\",\"hashSha256\":\"" +
           hash + "\",\"overviewLines\":" + overview + ",\"advisors\":" + advisors + ",\"facts\":" + facts +
           ",\"records\":" + records + "}";
}

std::string args(const fs::path& file, const std::string& paper_json) {
    return "{\"fileName\":\"" + file.string() + "\",\"paper\":" + paper_json + "}";
}

// Five rows that between them take every branch of the record rules.
const std::string kRecords = R"([
 {"when":"2024-03-01 10:00","kind":"record","lv":"3","actor":"학부모 김모","place":"교실","summary":"S1 수업 중 소란",
  "id":"REC_1","reason":"  주 당사자 기록 ","originalSealedAt":"2024-03-01T01:00:00Z","lastSealedAt":"2024-03-02T01:00:00Z",
  "revisionCount":3,"integrityHash":"fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210",
  "revisionTrail":["t1","t2","t3","t4","t5","t6","t7","t8"]},
 {"when":"2024-03-02","kind":"step","lv":"1","actor":"담임","place":"상담실","summary":"S2 상담 진행","id":"STEP_2"},
 {"when":"2024-03-03","kind":"Record ","lv":"2","actor":"a","place":"p","summary":"S3","id":"REC_3",
  "revisionCount":1,"revisionTrail":[" ","","u3","u4"]},
 {"when":"2024-03-04","kind":"기록","lv":"2","actor":"  ","place":"교실","summary":"S4","id":"ABCDEFGHIJKLMNOPQRSTUVWX123456",
  "integrityHash":"only-a-hash","revisionTrail":["hidden"]},
 {"when":" ","kind":"","lv":"","actor":" ","place":"","summary":"  ","id":"","reason":"  ",
  "originalSealedAt":"2024-01-01T00:00:00Z"}
])";

std::string full_paper(const std::string& title = "  사건 A ") {
    return paper(title, kDigest, R"(["", "  a  ", " ", "b"])", "[]", R"(["  ", ""])", kRecords);
}

// The first page whose first line is the text, or 0.
int page_starting_with(const fs::path& pdf, const std::string& first_line) {
    for (int p = 1, n = pdf_pages(pdf); p <= n; ++p) {
        auto lines = lines_of(pdf_text(pdf, p));
        if (!lines.empty() && lines.front() == first_line) return p;
    }
    return 0;
}

// The text between two markers of the report's body (after the contents).
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    size_t body = text.find("6. Ⅵ. 확인 및 서명");
    size_t a = text.find(from, body == std::string::npos ? 0 : body + 1);
    if (a == std::string::npos) return "";
    size_t b = to.empty() ? std::string::npos : text.find(to, a + from.size());
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

class CaseReport : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path out() const { return tmp.path() / "out" / "case.pdf"; }
    // Exports and expects success; the answer is the final path.
    void export_ok(const std::string& paper_json) {
        Proc r = invoke_export(tmp, args(out(), paper_json));
        ASSERT_EQ(r.rc, 0) << r.out;
        ASSERT_EQ(r.out, "\"" + out().string() + "\"\n");
        ASSERT_TRUE(fs::exists(out()));
    }
};

TEST_F(CaseReport, SectionsFollowInOrderOnTheirPages) {
    export_ok(full_paper());
    const fs::path pdf = out();

    std::string cover = pdf_text(pdf, 1);
    for (const char* line : {"사 건 보 고 서", "제출용(법률 검토/대리인 제출 가능본)", "사건명 사건 A", "사건번호 CASE_1",
                             "작성/출력 2024-05-01 10:00",
                             "배포등급 내부검토용(업무상 필요자 한정) / 외부 제출 시 문구 검토 권장"})
        EXPECT_TRUE(has_line(cover, line)) << line << "\n" << cover;
    EXPECT_TRUE(has_line(cover, "무결성 해시 SHA-256: " + kDigest.substr(0, 32))) << cover;
    EXPECT_TRUE(has_line(cover, kDigest.substr(32))) << cover;
    EXPECT_NE(cover.find("※ 본 문서는 시스템 출력물로서, 사실관계 및 표현은 최종 제출 전 담당자/대리인이"), std::string::npos);
    EXPECT_EQ(cover.find("목차"), std::string::npos);

    std::string contents = pdf_text(pdf, 2);
    auto lines = lines_of(contents);
    std::string rule;
    for (int i = 0; i < 56; ++i) rule += "\u2500";
    std::vector<std::string> expected = {"목차",
                                         rule,
                                         "1. Ⅰ. 사건 개요",
                                         "2. Ⅱ. 대응 권고(핵심 권고)",
                                         "3. Ⅲ. 주요 사실관계(요약) 및 연표",
                                         "4. Ⅳ. 증빙/첨부 목록표",
                                         "5. Ⅴ. 첨부(증빙) 상세",
                                         "6. Ⅵ. 확인 및 서명"};
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }),
                lines.end());
    EXPECT_EQ(lines, expected) << contents;

    // Ⅰ to Ⅲ share page 3; Ⅳ and Ⅴ start pages of their own; Ⅵ follows Ⅴ.
    EXPECT_EQ(page_starting_with(pdf, "Ⅰ. 사건 개요"), 3);
    std::string p3 = pdf_text(pdf, 3);
    size_t i1 = p3.find("Ⅰ. 사건 개요"), i2 = p3.find("Ⅱ. 대응 권고(핵심 권고)"),
           i3 = p3.find("Ⅲ. 주요 사실관계(요약) 및 연표"), i31 = p3.find("1. 요약(핵심 사실)"),
           i32 = p3.find("2. 연표(기록/조치/권고 목록)");
    EXPECT_TRUE(i1 < i2 && i2 < i3 && i3 < i31 && i31 < i32 && i32 != std::string::npos) << p3;
    int p4 = page_starting_with(pdf, "Ⅳ. 증빙/첨부 목록표");
    int p5 = page_starting_with(pdf, "Ⅴ. 첨부(증빙) 상세");
    EXPECT_GT(p4, 3);
    EXPECT_EQ(p5, p4 + 1);
    std::string last = pdf_text(pdf, pdf_pages(pdf));
    EXPECT_NE(last.find("Ⅵ. 확인 및 서명"), std::string::npos);
    std::string all = pdf_text(pdf);
    EXPECT_LT(all.find("【첨부 제5호】"), all.rfind("Ⅵ. 확인 및 서명"));
    EXPECT_NE(all.find("※ 표의 상세(포함근거/식별자 등)는 ‘Ⅴ. 첨부(증빙) 상세’에 기재함."), std::string::npos);

    // Signature lines with their runs of underscores.
    EXPECT_TRUE(has_line(last, "작성자(담당): " + std::string(26, '_') + " (서명) " + std::string(10, '_'))) << last;
    EXPECT_TRUE(has_line(last, "검토(관리/법률): " + std::string(23, '_') + " (서명) " + std::string(10, '_'))) << last;
    EXPECT_TRUE(has_line(last, "승인자: " + std::string(33, '_') + " (서명) " + std::string(10, '_'))) << last;
}

TEST_F(CaseReport, ListsSkipBlankTextsAndPlaceholdersStandInForEmptyOnes) {
    export_ok(full_paper());
    std::string all = pdf_text(out());
    std::string s1 = between(all, "Ⅰ. 사건 개요", "Ⅱ. 대응 권고");
    EXPECT_TRUE(has_line(s1, "1. a")) << s1;
    EXPECT_TRUE(has_line(s1, "2. b")) << s1;
    EXPECT_EQ(s1.find("3."), std::string::npos) << s1;
    EXPECT_TRUE(has_line(between(all, "Ⅱ. 대응 권고", "Ⅲ. 주요"), "1. -"));
    EXPECT_TRUE(has_line(between(all, "1. 요약(핵심 사실)", "2. 연표"), "1) -"));

    // The placeholders keep their two leading blanks (2 x 2.8 pt at 10 pt);
    // list labels end 2 mm before the item text, which sits 10 mm in.
    const double left = 18 * 72 / 25.4;
    auto words = pdf_words(out());
    std::vector<const Word*> dash_labels, one_labels, a_items;
    for (const auto& w : words) {
        if (w.page != 3) continue;
        if (w.text == "1.") one_labels.push_back(&w);
        if (w.text == "1)") dash_labels.push_back(&w);
        if (w.text == "a" && a_items.empty()) a_items.push_back(&w);  // the item, not the actor further down
    }
    ASSERT_EQ(one_labels.size(), 3u);  // the list of Ⅰ, the placeholder of Ⅱ, the sub-heading of Ⅲ
    EXPECT_NEAR(one_labels[0]->x_max, left + 8 * 72 / 25.4, 0.05);
    EXPECT_NEAR(one_labels[1]->x_min, left + 5.6, 0.05);
    ASSERT_EQ(dash_labels.size(), 1u);
    EXPECT_NEAR(dash_labels[0]->x_min, left + 5.6, 0.05);
    ASSERT_EQ(a_items.size(), 1u);
    EXPECT_NEAR(a_items[0]->x_min, left + 10 * 72 / 25.4, 0.05);
}

TEST_F(CaseReport, EmptyRecordsEmptyHashAndEmptyTitle) {
    export_ok(paper("", "   ", "[]", R"(["  "])", "[]", "[]"));
    std::string all = pdf_text(out());
    EXPECT_TRUE(has_line(all, "무결성 해시 SHA-256:")) << all;
    EXPECT_TRUE(has_line(between(all, "2. 연표", "Ⅳ."), "※ 등록된 항목 없음")) << all;
    EXPECT_EQ(all.find("※ 표의 상세"), std::string::npos);
    EXPECT_TRUE(has_line(between(all, "Ⅳ. 증빙/첨부 목록표", "Ⅴ."), "※ 등록된 증빙 항목 없음"));
    EXPECT_TRUE(has_line(between(all, "Ⅴ. 첨부(증빙) 상세", "Ⅵ."), "※ 등록된 증빙 항목 없음"));
    EXPECT_EQ(all.find("No 일시"), std::string::npos);
    EXPECT_EQ(pdf_pages(out()), 5);
    std::string info = run("pdfinfo " + shell_quote(out().string())).out;
    EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)Title: *\n")) || info.find("Title:") == std::string::npos)
        << info;  // no title text
}

TEST_F(CaseReport, FontsAreEmbeddedSubsetsAndThePageIsA4WithTheTitle) {
    export_ok(full_paper("  사건 A "));
    std::string fonts = run("pdffonts " + shell_quote(out().string())).out;
    auto lines = lines_of(fonts);
    ASSERT_GT(lines.size(), 2u) << fonts;
    int cid = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // name: a subset tag "ABCDEF+" before the face's own name; emb, sub and uni all yes.
        EXPECT_TRUE(std::regex_search(l, std::regex("^[A-Z]{6}\\+NanumGothic "))) << l;
        EXPECT_TRUE(std::regex_search(l, std::regex(" yes yes yes "))) << l;
        if (l.find("CID TrueType") != std::string::npos) ++cid;
    }
    EXPECT_GE(cid, 1) << fonts;

    std::string info = run("pdfinfo " + shell_quote(out().string())).out;
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)Title:             사건 A \n"))) << info;  // blanks kept
    // Much smaller than the font file: only the used glyphs travel.
    EXPECT_LT(fs::file_size(out()), 200u * 1024);
}

TEST_F(CaseReport, RecordRowsInTheTimelineEvidenceAndAttachments) {
    export_ok(full_paper());
    std::string all = pdf_text(out());

    // Numbering is the same in the three places.
    std::string evidence = between(all, "Ⅳ. 증빙/첨부 목록표", "Ⅴ. 첨부(증빙) 상세");
    EXPECT_TRUE(has_line(evidence, "첨부 일시 제목/요지 구분")) << evidence;
    EXPECT_TRUE(has_line(evidence, "제1호 2024-03-01 10:00 S1 수업 중 소란 기록")) << evidence;
    EXPECT_TRUE(has_line(evidence, "제2호 2024-03-02 S2 상담 진행 조치")) << evidence;
    EXPECT_TRUE(has_line(evidence, "제3호 2024-03-03 S3 기록")) << evidence;
    EXPECT_TRUE(has_line(evidence, "제4호 2024-03-04 S4 기타")) << evidence;
    EXPECT_TRUE(has_line(evidence, "제5호 - - 기타")) << evidence;

    std::string timeline = between(all, "2. 연표(기록/조치/권고 목록)", "※ 표의 상세");
    EXPECT_TRUE(has_line(timeline, "No 일시 구분 요약 주체·장소 등급")) << timeline;
    EXPECT_NE(timeline.find("수정이력: 정정 2회 / REV 3 /"), std::string::npos) << timeline;
    EXPECT_NE(timeline.find("수정이력: 원본 / REV 1 / -"), std::string::npos) << timeline;
    // A seal time alone brings both lines, with REV 0.
    EXPECT_NE(timeline.find("입력/봉인: 2024-01-01T00:00:00Z / 최종"), std::string::npos) << timeline;
    EXPECT_NE(timeline.find("수정이력: 원본 / REV 0 / -"), std::string::npos) << timeline;
    // The digest is whole in the cell: its pieces join back without spaces.
    std::string joined;
    for (char c : timeline)
        if (c != '\n' && c != ' ') joined += c;
    EXPECT_NE(joined.find(kHash2), std::string::npos) << timeline;
    EXPECT_EQ(timeline.find("only-a-hash"), std::string::npos);  // a digest alone brings no seal lines

    std::map<int, std::string> block;
    for (int n = 1; n <= 5; ++n)
        block[n] = between(all, "【첨부 제" + std::to_string(n) + "호】",
                           n < 5 ? "【첨부 제" + std::to_string(n + 1) + "호】" : "Ⅵ. 확인 및 서명");
    EXPECT_TRUE(has_line(block[1], "【첨부 제1호】 S1 수업 중 소란"));
    for (const char* l : {"1) 구분: 기록", "2) 일시: 2024-03-01 10:00", "3) 등급: 3", "4) 주체: 학부모 김모", "5) 장소: 교실",
                          "6) 식별자(ID): REC_1", "7) 봉인/수정 메타", "- 최초 입력봉인: 2024-03-01T01:00:00Z",
                          "- 최종 수정봉인: 2024-03-02T01:00:00Z", "- 수정이력: 정정 2회 / REV 3",
                          "8) 포함근거: 주 당사자 기록"})
        EXPECT_TRUE(has_line(block[1], l)) << l << "\n" << block[1];
    EXPECT_TRUE(has_line(block[1], "- 현재 해시: " + kHash2.substr(0, 24) + " " + kHash2.substr(24, 24) + " " +
                                       kHash2.substr(48)))
        << block[1];
    for (int t = 1; t <= 6; ++t) EXPECT_TRUE(has_line(block[1], "- t" + std::to_string(t))) << block[1];
    EXPECT_EQ(block[1].find("t7"), std::string::npos);

    // A step row: its category, no seal block and no reason.
    EXPECT_TRUE(has_line(block[2], "1) 구분: 조치"));
    EXPECT_EQ(block[2].find("7)"), std::string::npos);
    EXPECT_EQ(block[2].find("8)"), std::string::npos);

    // "Record " is a record; one revision is the original; blank trail texts do not count.
    EXPECT_TRUE(has_line(block[3], "1) 구분: 기록"));
    EXPECT_TRUE(has_line(block[3], "- 수정이력: 원본 / REV 1"));
    EXPECT_TRUE(has_line(block[3], "- u3"));
    EXPECT_TRUE(has_line(block[3], "- u4"));

    // The Korean word is not a known kind; a 30-character id breaks after 24;
    // a digest alone brings the seal block, and with it the trail.
    EXPECT_TRUE(has_line(block[4], "1) 구분: 기타"));
    EXPECT_TRUE(has_line(block[4], "6) 식별자(ID): ABCDEFGHIJKLMNOPQRSTUVWX 123456")) << block[4];
    EXPECT_TRUE(has_line(block[4], "- 현재 해시: only-a-hash")) << block[4];
    EXPECT_TRUE(has_line(block[4], "- hidden"));
    EXPECT_EQ(block[4].find("수정이력"), std::string::npos);

    // Blank texts print "-"; a blank reason prints no line 8).
    EXPECT_TRUE(has_line(block[5], "【첨부 제5호】 -"));
    EXPECT_TRUE(has_line(block[5], "6) 식별자(ID): -"));
    EXPECT_TRUE(has_line(block[5], "4) 주체: -"));
    EXPECT_TRUE(has_line(block[5], "- 최초 입력봉인: 2024-01-01T00:00:00Z"));
    EXPECT_EQ(block[5].find("8)"), std::string::npos);
}

// Text of the timeline's 주체·장소 cell on the row whose summary starts with `summary`.
std::string party_cell(const std::vector<Word>& words, const std::string& summary) {
    const double left = 18 * 72 / 25.4, width = 174 * 72 / 25.4;
    const double x0 = left + width * 8 / 11, x1 = left + width * 10 / 11;
    const Word* s = nullptr;
    for (const auto& w : words)
        if (w.text == summary && !s) s = &w;
    if (!s) return "<no row>";
    std::string out;
    for (const auto& w : words)
        if (w.page == s->page && std::abs(w.y_min - s->y_min) < 0.5 && w.x_min > x0 && w.x_max < x1)
            out += (out.empty() ? "" : " ") + w.text;
    return out;
}

TEST_F(CaseReport, PartyAndPlaceCell) {
    export_ok(full_paper());
    auto words = pdf_words(out());
    EXPECT_EQ(party_cell(words, "S1"), "학부모 김모 / 교실");
    EXPECT_EQ(party_cell(words, "S2"), "담임 / 상담실");
    EXPECT_EQ(party_cell(words, "S4"), "교실");
}

TEST_F(CaseReport, TextStaysInsideThePageAndLongWordsAreBrokenNotLost) {
    std::string word(400, 'W');
    std::string id(200, 'I');
    std::string rec = R"([{"when":"w","kind":"record","lv":"1","actor":"a","place":"p","summary":")" + word +
                      R"(","id":")" + id + R"("}])";
    export_ok(paper("t", kDigest, "[]", "[]", "[]", rec));
    const double left = 18 * 72 / 25.4, right = (210 - 18) * 72 / 25.4, bottom = (297 - 18) * 72 / 25.4;
    auto words = pdf_words(out());
    for (const auto& w : words) {
        EXPECT_GE(w.x_min, left - 0.01) << w.text;
        EXPECT_LE(w.x_max, right + 0.01) << w.text;
        EXPECT_GE(w.y_min, left - 0.01) << w.text;
        EXPECT_LE(w.y_max, bottom + 0.01) << w.text;
    }
    // Every piece is printed: timeline, evidence table and heading each hold the whole word.
    std::string all = pdf_text(out()), joined;
    for (char c : all)
        if (c != '\n' && c != ' ' && c != '\f') joined += c;
    size_t count = 0;
    for (size_t at = joined.find(word); at != std::string::npos; at = joined.find(word, at + word.size())) ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_NE(joined.find(id), std::string::npos);
}

// Summaries of 100k characters that give the layout no place to break: zero-width
// spaces, marks piled on one letter, one long word of mixed scripts. Each report
// is laid out whole and keeps the summary's characters.
TEST_F(CaseReport, HostileSummariesOfAHundredThousandCharactersLayOut) {
    auto repeat = [](const std::string& unit, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += unit;
        return s;
    };
    struct Case {
        const char* name;
        std::string summary;
        const char* kept;  // a character of the summary, and how often at least the text holds it
        size_t at_least;
        int pages;  // 0: any
    } cases[] = {
        {"zero-width spaces", repeat("\u200b", 100000), "\u200b", 100000, 5},  // zero width: one line in each place
        {"marks on one letter", "a" + repeat("\u0301", 100000), "\u0301", 100000, 0},
        {"one word of mixed scripts", repeat("가a\u0301\u200b", 25000), "가", 25000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rec = R"([{"when":"w","kind":"record","lv":"1","actor":"a","place":"p","summary":")" + c.summary +
                          R"(","id":"x"}])";
        export_ok(paper("t", kDigest, "[]", "[]", "[]", rec));
        const int pages = pdf_pages(out());
        if (c.pages) {
            EXPECT_EQ(pages, c.pages);
        }
        std::string all = pdf_text(out());
        size_t count = 0;
        for (size_t at = all.find(c.kept); at != std::string::npos; at = all.find(c.kept, at + 1)) ++count;
        EXPECT_GE(count, c.at_least);
        EXPECT_NE(all.find("【첨부 제1호】"), std::string::npos);
        std::string last = pdf_text(out(), pages);
        for (const char* l : {"Ⅵ. 확인 및 서명", "승인자:"}) EXPECT_NE(last.find(l), std::string::npos) << l;
    }
}

// Rows of a page rendered at 72 dpi (one pixel per point) that hold a dark run
// across most of the table's width: the horizontal lines.
std::vector<int> horizontal_lines(const fs::path& pdf, int page, const fs::path& dir) {
    GrayPage g = render_gray(pdf, page, dir);
    std::vector<int> rows;
    for (int y = 0; y < g.height; ++y) {
        int dark = 0;
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y) < 160) ++dark;
        if (dark > 400) rows.push_back(y);
    }
    return rows;
}

TEST_F(CaseReport, ATallRowContinuesOnTheNextPageWithoutALineAtTheBreak) {
    std::string summary;
    for (int i = 1; i <= 60; ++i) summary += (i > 1 ? "\\n" : "") + std::string("L") + std::to_string(i);
    std::string rec = R"([{"when":"w","kind":"record","lv":"1","actor":"a","place":"p","summary":")" + summary +
                      R"(","id":"x"}])";
    export_ok(paper("t", kDigest, "[]", "[]", "[]", rec));
    auto words = pdf_words(out());
    int first = 0, last = 0;
    double last_y_first_page = 0, first_y_next_page = 1e9;
    for (const auto& w : words) {
        if (w.text == "L1" && !first) first = w.page;
        if (w.text == "L60" && !last) last = w.page;
    }
    ASSERT_EQ(first, 3);
    ASSERT_EQ(last, 4) << pdf_text(out());
    for (const auto& w : words) {
        if (w.text.size() > 1 && w.text[0] == 'L' && std::isdigit(static_cast<unsigned char>(w.text[1]))) {
            if (w.page == 3) last_y_first_page = std::max(last_y_first_page, w.y_max);
            if (w.page == 4 && w.y_min < first_y_next_page) first_y_next_page = w.y_min;
        }
    }
    // Every line of the cell is printed once, in order across the break.
    std::string all = pdf_text(out());
    size_t at = 0;
    for (int i = 1; i <= 60; ++i) {
        size_t f = all.find("L" + std::to_string(i) + "\n", at);
        ASSERT_NE(f, std::string::npos) << i;
        at = f;
    }
    auto lines3 = horizontal_lines(out(), 3, tmp.path());
    auto lines4 = horizontal_lines(out(), 4, tmp.path());
    ASSERT_FALSE(lines3.empty());  // the header row's lines are seen
    for (int y : lines3) EXPECT_LT(y, last_y_first_page - 20) << "line at the foot of page 3, y=" << y;
    for (int y : lines4) EXPECT_GT(y, first_y_next_page) << "line at the head of page 4, y=" << y;
    ASSERT_FALSE(lines4.empty());  // the row ends on page 4 with its bottom line
}

TEST_F(CaseReport, HeadingsAndTheSignatureBlockAreNotSplitFromWhatFollows) {
    // Forty records of uneven length put page ends all over section V.
    std::string recs = "[";
    for (int i = 0; i < 40; ++i) {
        std::string summary;
        for (int k = 0; k < 4 + (i * 3) % 17; ++k) summary += (k ? " " : "") + std::string("요약단어");
        recs += std::string(i ? "," : "") + R"({"when":"2024-03-01","kind":"record","lv":"2","actor":"a","place":"p","summary":")" +
                summary + R"(","id":"REC_)" + std::to_string(i) + R"(","revisionCount":)" + std::to_string(1 + i % 3) +
                R"(,"integrityHash":")" + kDigest + R"(","revisionTrail":["r1","r2"]})";
    }
    recs += "]";
    export_ok(paper("t", kDigest, R"(["a"])", R"(["b"])", R"(["c"])", recs));
    const int pages = pdf_pages(out());
    for (int p = 1; p <= pages; ++p) {
        auto lines = lines_of(pdf_text(out(), p));
        lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }),
                    lines.end());
        ASSERT_FALSE(lines.empty()) << p;
        EXPECT_NE(lines.back().rfind("【첨부 제", 0), 0u) << "page " << p << " ends with " << lines.back();
        EXPECT_NE(lines.back().rfind("Ⅵ.", 0), 0u) << "page " << p;
    }
    std::string last = pdf_text(out(), pages);
    for (const char* l : {"Ⅵ. 확인 및 서명", "작성자(담당):", "검토(관리/법률):", "승인자:"})
        EXPECT_NE(last.find(l), std::string::npos) << l << "\n" << last;
}

TEST_F(CaseReport, FinalPathAndMissingFileName) {
    // The extension is set to pdf and missing folders are created.
    fs::path asked = tmp.path() / "deep" / "er" / "case.txt";
    Proc r = invoke_export(tmp, args(asked, full_paper()));
    ASSERT_EQ(r.rc, 0) << r.out;
    fs::path final_path = tmp.path() / "deep" / "er" / "case.pdf";
    EXPECT_EQ(r.out, "\"" + final_path.string() + "\"\n");
    EXPECT_EQ(read_file(final_path).substr(0, 5), "%PDF-");

    fs::path upper = tmp.path() / "CASE.PDF";
    r = invoke_export(tmp, args(upper, full_paper()));
    EXPECT_EQ(r.out, "\"" + upper.string() + "\"\n");

    r = invoke_export(tmp, "{\"fileName\":\" \\u3000 \",\"paper\":" + full_paper() + "}");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "\"fileName(전체 경로)가 필요해요. 프론트에서 saveDialog 결과를 넘겨주세요.\"\n");
    r = invoke_export(tmp, "{\"paper\":" + full_paper() + "}");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "\"fileName(전체 경로)가 필요해요. 프론트에서 saveDialog 결과를 넘겨주세요.\"\n");
}

TEST_F(CaseReport, RenderFailureNamesTheFile) {
    fs::create_directories(tmp.path() / "taken.pdf");  // a folder where the file should go
    Proc r = invoke_export(tmp, args(tmp.path() / "taken.pdf", full_paper()));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out.rfind("\"pdf render failed: Could not create file " + (tmp.path() / "taken.pdf").string(), 0), 0u)
        << r.out;
}

TEST_F(CaseReport, AFailedWriteKeepsThePreviousFileAndLeavesNothingBehind) {
    export_ok(full_paper());  // stages the fonts
    const fs::path folder = out().parent_path();
    write_file(out(), "previous report");
    // The system refuses files over 8 KiB: the write fails halfway.
    Proc r = invoke_export(tmp, args(out(), full_paper()), "trap '' XFSZ; ulimit -f 8; ");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "\"pdf render failed: Failed to save document: File too large\"\n");
    EXPECT_EQ(read_file(out()), "previous report");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"case.pdf"});

    // A full disk: the system's own words, and the file that was there stays.
    const fs::path small = tmp.path() / "small";
    const std::string target = (small / "case.pdf").string();
    const std::string script = "printf 'previous report' > " + shell_quote(target) + "; " +
                               export_command(tmp, args(small / "case.pdf", full_paper())) + "; echo rc=$?; cat " +
                               shell_quote(target) + "; echo; ls -A " + shell_quote(small.string());
    if (!run_on_small_disk(small, 16, script, r)) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(r.out, "\"pdf render failed: Failed to save document: No space left on device\"\nrc=1\n"
                     "previous report\ncase.pdf\n");
}

// Texts cairo will not carry (the noncharacters) print as U+FFFD wherever
// they stand, and change nothing else: the report reads as the same paper
// sent with U+FFFD in their place.
TEST_F(CaseReport, NoncharactersPrintAsReplacementCharactersInEveryField) {
    // "@" stands for the character under test.
    const std::string row = R"({"when":"Fwhen@G","kind":"record","lv":"Flv@G","actor":"Factor@G","place":"Fplace@G",)"
                            R"("summary":"Fsummary@G","id":"Fid@G","reason":"Freason@G","originalSealedAt":"Ffirst@G",)"
                            R"("lastSealedAt":"Flast@G","revisionCount":2,"integrityHash":"Fhash@G",)"
                            R"("revisionTrail":["Ftrail@G"]})";
    const std::string sheet = paper("Ftitle@G", "Fdigest@G", R"(["Foverview@G"])", R"(["Fadvice@G"])",
                                    R"(["Ffact@G"])", "[" + row + "]");
    const std::string with_case_id = [&] {
        std::string s = sheet;
        s.replace(s.find(" CASE_1 "), 8, "Fcase@G");
        return s;
    }();
    auto filled = [&](const std::string& escape) {
        std::string s = with_case_id;
        for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, escape);
        return s;
    };
    const std::string fffd = "\uFFFD";
    export_ok(filled(fffd));
    const fs::path reference = tmp.path() / "reference.pdf";
    fs::rename(out(), reference);
    const std::string expected = pdf_text(reference);
    for (const char* field : {"title", "case", "digest", "overview", "advice", "fact", "when", "lv", "actor", "place",
                              "summary", "id", "reason", "first", "last", "hash", "trail"})
        EXPECT_NE(expected.find(std::string("F") + field + "\uFFFDG"), std::string::npos) << field << "\n" << expected;
    EXPECT_NE(expected.find("승인자: " + std::string(33, '_')), std::string::npos) << "the signature lines";

    for (const char* escape : {"\\uFFFE", "\\uFFFF", "\\uFDD0", "\\uFDEF", "\\uD83F\\uDFFE", "\\uDBFF\\uDFFF"}) {
        SCOPED_TRACE(escape);
        export_ok(filled(escape));
        EXPECT_EQ(pdf_text(out()), expected);
        const std::string info = run("pdfinfo " + shell_quote(out().string()) + " 2>&1").out;
        EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Ftitle\uFFFDG\n"))) << info;
        fs::remove(out());
    }
}

TEST_F(CaseReport, ANulInTheFileNameIsRefusedAndNothingIsWritten) {
    const std::string at = hl::json::quote((tmp.path() / "nul").string());
    Proc r = invoke_export(tmp, "{\"fileName\":" + at.substr(0, at.size() - 1) + ".pdf\\u0000.txt\",\"paper\":" +
                                    full_paper() + "}");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "\"pdf render failed: file name contained an unexpected NUL byte\"\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "nul.pdf"));
}

}  // namespace
