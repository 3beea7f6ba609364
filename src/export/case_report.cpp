/*
 * Lays out the Korean case report as a pdf::Document, built from a PaperPayload, and writes it to
 * the chosen file. build_case_report pushes the parts in a fixed order: a cover with a meta table,
 * a contents list, sections Ⅰ to Ⅲ sharing pages, the evidence table, one attachment block per
 * record, and the signature lines. Every table row goes through push_row, so a refused row ends
 * the build with a labelled error. export_case_pdf checks the output path first, then stages
 * fonts, builds the report and renders it.
 */
#include "export/case_report.hpp"

#include "export/font_staging.hpp"
#include "export/font_platform.hpp"
#include "export/output_path.hpp"

#include <array>

namespace hl {

namespace {

using pdf::Align;
using pdf::FramedTable;
using pdf::Margins;
using pdf::NumberedList;
using pdf::Paragraph;
using pdf::Style;

const Style kCoverTitle{22, true};
const Style kCoverSubtitle{12, true};
const Style kSectionHeading{13, true};
const Style kSubHeading{11, true};
const Style kBody{10, false};
const Style kHeaderCell{9, true};
const Style kSmall{9, false};

// The contents list and the six section headings both read from this array, so the two always
// match. The sections pick their entries by index 0 to 5.
constexpr const char* kHeadings[] = {
    "Ⅰ. 사건 개요",
    "Ⅱ. 대응 권고(핵심 권고)",
    "Ⅲ. 주요 사실관계(요약) 및 연표",
    "Ⅳ. 증빙/첨부 목록표",
    "Ⅴ. 첨부(증빙) 상세",
    "Ⅵ. 확인 및 서명",
};

std::string trim(std::string_view s) { return exportfs::trim_white_space(s); }

// The text trimmed, or "-" when that is empty.
std::string display(std::string_view s) {
    // Blank or whitespace-only text shows as "-" in every cell and line.
    std::string t = trim(s);
    return t.empty() ? "-" : t;
}
std::string display(const std::string& s) { return display(std::string_view(s)); }
std::string display(const std::optional<std::string>& s) { return s ? display(std::string_view(*s)) : "-"; }

// Whether a value is there: its display form is not "-".
bool given(const std::optional<std::string>& s) { return display(s) != "-"; }

Paragraph para(std::string text, const Style& style, Margins margins = {}, Align align = Align::Left) {
    return Paragraph{std::move(text), style, align, margins};
}

// The rule is 56 box-drawing characters in the small style.
Paragraph rule(Margins margins = {}) {
    std::string line;
    for (int i = 0; i < 56; ++i) line += "\u2500";
    return para(std::move(line), kSmall, margins);
}

Paragraph cell(std::string text, const Style& style) { return para(std::move(text), style, Margins::all(1)); }

// A heading, or the rule under one: never left at the foot of a page.
Paragraph kept(Paragraph p) {
    p.keep_with_next = true;
    return p;
}

// The table's own refusal text is kept, with the caller's label put in front of it.
Result<void> push_row(FramedTable& table, std::vector<Paragraph> cells, const char* what) {
    if (auto pushed = table.push_row(std::move(cells)); !pushed) return Err{std::string(what) + ": " + pushed.error()};
    return {};
}

// A numbered list of the member's non-blank texts, or the placeholder.
pdf::Element list_or_placeholder(const std::vector<std::string>& texts, const char* placeholder, double list_above,
                                 double placeholder_above) {
    // Blank entries are skipped through next_nonblank_trimmed. If nothing is left, the placeholder
    // paragraph is returned instead, with its own top margin.
    NumberedList list;
    list.style = kBody;
    list.margins = Margins::vertical(list_above);
    size_t pos = 0;
    while (auto t = next_nonblank_trimmed(texts, pos)) list.items.push_back(para(std::move(*t), kBody));
    if (list.items.empty()) return para(placeholder, kBody, Margins::vertical(placeholder_above));
    return list;
}

std::string party_and_place(const PaperRecordRow& r) {
    std::string a = display(r.actor), p = display(r.place);
    // Gives "actor / place", whichever one is present, or "-" when both are missing.
    if (a != "-" && p != "-") return a + " / " + p;
    if (a != "-") return a;
    return p;
}

std::string timeline_summary(const PaperRecordRow& r) {
    const uint32_t c = r.revisionCount.value_or(0);
    std::string s = display(r.summary);
    // The seal and revision lines appear only when there is a revision count or a seal time. A
    // count of 3 shows 2 corrections and REV 3. A count of 0 or 1 shows the original form with REV
    // 0 or REV 1.
    if (c > 0 || given(r.originalSealedAt) || given(r.lastSealedAt)) {
        s += "\n입력/봉인: " + display(r.originalSealedAt) + " / 최종 수정봉인: " + display(r.lastSealedAt);
        if (c > 1)
            s += "\n수정이력: 정정 " + std::to_string(c - 1) + "회 / REV " + std::to_string(c) + " / " +
                 display(r.integrityHash);
        else
            s += "\n수정이력: 원본 / REV " + std::to_string(c) + " / " + display(r.integrityHash);
    }
    return s;
}

Result<FramedTable> timeline_table(const std::vector<PaperRecordRow>& records) {
    // Six columns with relative weights; the summary column is widest at 4.
    FramedTable t({1, 2, 1, 4, 2, 1});
    t.margins = Margins::vertical(1);
    std::vector<Paragraph> header;
    for (const char* h : {"No", "일시", "구분", "요약", "주체·장소", "등급"}) header.push_back(cell(h, kHeaderCell));
    TRY(push_row(t, std::move(header), "timeline table header invalid"));
    // Rows are numbered from 1 in record order.
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        TRY(push_row(t,
                     {cell(std::to_string(i + 1), kSmall), cell(display(r.when), kSmall),
                      cell(std::string(category_label(r.kind)), kSmall), cell(timeline_summary(r), kSmall),
                      cell(party_and_place(r), kSmall), cell(display(r.lv), kSmall)},
                     "timeline table row invalid"));
    }
    return t;
}

Result<FramedTable> evidence_table(const std::vector<PaperRecordRow>& records) {
    FramedTable t({1, 2, 5, 2});
    t.margins = Margins::vertical(1);
    std::vector<Paragraph> header;
    for (const char* h : {"첨부", "일시", "제목/요지", "구분"}) header.push_back(cell(h, kHeaderCell));
    TRY(push_row(t, std::move(header), "evidence table header invalid"));
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        // The attachment number i+1 here matches the number that attachment_block gets in section
        // Ⅴ for the same record.
        TRY(push_row(t,
                     {cell("제" + std::to_string(i + 1) + "호", kSmall), cell(display(r.when), kSmall),
                      cell(display(r.summary), kSmall), cell(std::string(category_label(r.kind)), kSmall)},
                     "evidence table row invalid"));
    }
    return t;
}

void attachment_block(pdf::Document& doc, const PaperRecordRow& r, size_t n) {
    // The heading is kept with the first detail line, so it never ends a page alone.
    doc.push(kept(para("【첨부 제" + std::to_string(n) + "호】 " + display(r.summary), kSubHeading, Margins::vertical(2))));
    doc.push(para("  1) 구분: " + std::string(category_label(r.kind)), kBody));
    doc.push(para("  2) 일시: " + display(r.when), kBody));
    doc.push(para("  3) 등급: " + display(r.lv), kBody));
    doc.push(para("  4) 주체: " + display(r.actor), kBody));
    doc.push(para("  5) 장소: " + display(r.place), kBody));
    // The ID gets a space after every 24 characters so that long IDs can wrap.
    doc.push(para("  6) 식별자(ID): " + insert_breaks(display(r.id), 24), kSmall));

    const uint32_t c = r.revisionCount.value_or(0);
    // Item 7 appears only when some seal, revision or hash data exists. With a count of 0, no
    // revision line is printed inside it.
    if (c > 0 || given(r.originalSealedAt) || given(r.lastSealedAt) || given(r.integrityHash)) {
        doc.push(para("  7) 봉인/수정 메타", kSmall));
        if (given(r.originalSealedAt)) doc.push(para("      - 최초 입력봉인: " + trim(*r.originalSealedAt), kSmall));
        if (given(r.lastSealedAt)) doc.push(para("      - 최종 수정봉인: " + trim(*r.lastSealedAt), kSmall));
        if (c > 1)
            doc.push(para("      - 수정이력: 정정 " + std::to_string(c - 1) + "회 / REV " + std::to_string(c), kSmall));
        else if (c == 1)
            doc.push(para("      - 수정이력: 원본 / REV 1", kSmall));
        if (given(r.integrityHash))
            doc.push(para("      - 현재 해시: " + insert_breaks(trim(*r.integrityHash), 24), kSmall));
        if (r.revisionTrail) {
            size_t pos = 0, shown = 0;
            // At most six non-blank trail entries are shown; the rest are left out.
            while (shown < 6) {
                auto t = next_nonblank_trimmed(*r.revisionTrail, pos);
                if (!t) break;
                doc.push(para("      - " + *t, kSmall));
                ++shown;
            }
        }
    }
    if (given(r.reason)) doc.push(para("  8) 포함근거: " + trim(*r.reason), kSmall));
    // A closing rule separates each attachment from the next.
    doc.push(rule(Margins::vertical(1.5)));
}

}  // namespace

// Counts UTF-8 characters, not bytes: a lead byte plus its 10xxxxxx continuation bytes make one
// character. With n=3, "abcdefg" becomes "abc def g". With n=0 no spaces are added, and the
// reserve divides by 1 instead of 0.
std::string insert_breaks(std::string_view text, size_t n) {
    std::string out;
    out.reserve(text.size() + text.size() / (n ? n : 1) + 1);
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
        if (n > 0 && count > 0 && count % n == 0) out += ' ';
        out.append(text.substr(i, len));
        ++count;
        i += len;
    }
    return out;
}

std::optional<std::string> next_nonblank_trimmed(const std::vector<std::string>& texts, size_t& pos) {
    // pos also moves past the blank entries, so the caller's next call resumes after them.
    while (pos < texts.size()) {
        std::string t = trim(texts[pos++]);
        if (!t.empty()) return t;
    }
    return std::nullopt;
}

std::string_view category_label(std::string_view kind) {
    // The kind is trimmed and ASCII letters are lowercased, so " Record " maps like "record".
    // Empty or unknown kinds give the fallback label. The returned views point to string literals,
    // so they remain valid after the call.
    std::string k = trim(kind);
    for (char& ch : k)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (k == "record") return "기록";
    if (k == "step") return "조치";
    if (k == "advisor") return "권고";
    return "기타";
}

Result<pdf::Document> build_case_report(const PaperPayload& paper, pdf::FontFamily family) {
    pdf::Document doc(std::move(family));
    doc.set_title(paper.title);
    // Document-wide settings: font size 10, line spacing 1.25 and page margins of 18, set before
    // any element is pushed.
    doc.set_font_size(10);
    doc.set_line_spacing(1.25);
    doc.set_page_margins(18);
    // Sections Ⅲ, Ⅳ and Ⅴ alike use this flag to choose between record content and a placeholder
    // line.
    const bool has_records = !paper.records.empty();

    // Cover.
    doc.push(para("사 건 보 고 서", kCoverTitle, {}, Align::Center));
    doc.push(para("제출용(법률 검토/대리인 제출 가능본)", kCoverSubtitle, Margins::vertical(3), Align::Center));
    doc.push(rule(Margins::vertical(4, 2)));
    FramedTable cover({2, 6});
    cover.margins = Margins::vertical(2);
    // Only the hash is trimmed and split every 32 characters; title, caseId and generatedAt are
    // shown as given.
    const std::array<std::pair<const char*, std::string>, 5> cover_rows = {{
        {"사건명", paper.title},
        {"사건번호", paper.caseId},
        {"작성/출력", paper.generatedAt},
        {"배포등급", "내부검토용(업무상 필요자 한정) / 외부 제출 시 문구 검토 권장"},
        {"무결성 해시", "SHA-256: " + insert_breaks(trim(paper.hashSha256), 32)},
    }};
    for (const auto& [label, value] : cover_rows)
        TRY(push_row(cover, {cell(label, kHeaderCell), cell(value, kSmall)}, "meta table row invalid"));
    doc.push(std::move(cover));
    doc.push(rule(Margins::vertical(3)));
    doc.push(para("※ 본 문서는 시스템 출력물로서, 사실관계 및 표현은 최종 제출 전 담당자/대리인이 확인·수정하여 사용하시기 바랍니다.",
                  kSmall, Margins::vertical(2)));
    doc.push(pdf::PageBreak{});

    // Contents.
    doc.push(kept(para("목차", kSectionHeading)));
    doc.push(kept(rule()));
    NumberedList contents;
    contents.style = kBody;
    contents.margins = Margins::vertical(2);
    for (const char* h : kHeadings) contents.items.push_back(para(h, kBody));
    doc.push(std::move(contents));
    doc.push(pdf::PageBreak{});

    // Ⅰ to Ⅲ share pages.
    doc.push(kept(para(kHeadings[0], kSectionHeading)));
    doc.push(kept(rule()));
    doc.push(list_or_placeholder(paper.overviewLines, "  1. -", 1.5, 0));
    // A line break, not a page break, separates Ⅰ, Ⅱ and Ⅲ, so they share pages.
    doc.push(pdf::LineBreak{1});
    doc.push(kept(para(kHeadings[1], kSectionHeading)));
    doc.push(kept(rule()));
    doc.push(list_or_placeholder(paper.advisors, "  1. -", 1.5, 0));
    doc.push(pdf::LineBreak{1});
    doc.push(kept(para(kHeadings[2], kSectionHeading)));
    doc.push(kept(rule()));
    doc.push(kept(para("1. 요약(핵심 사실)", kSubHeading, Margins::vertical(1.5))));
    doc.push(list_or_placeholder(paper.facts, "  1) -", 1, 1));
    doc.push(pdf::LineBreak{1});
    doc.push(kept(para("2. 연표(기록/조치/권고 목록)", kSubHeading, Margins::vertical(1.5))));
    if (has_records) {
        // TRY hands back the table, or returns its row error from build_case_report.
        doc.push(TRY(timeline_table(paper.records)));
        doc.push(para("※ 표의 상세(포함근거/식별자 등)는 ‘Ⅴ. 첨부(증빙) 상세’에 기재함.", kSmall, Margins::vertical(1)));
    } else {
        doc.push(para("  ※ 등록된 항목 없음", kBody, Margins::vertical(1)));
    }
    doc.push(pdf::PageBreak{});

    // Ⅳ.
    doc.push(kept(para(kHeadings[3], kSectionHeading)));
    doc.push(kept(rule()));
    if (has_records)
        doc.push(TRY(evidence_table(paper.records)));
    else
        doc.push(para("  ※ 등록된 증빙 항목 없음", kBody));
    doc.push(pdf::PageBreak{});

    // Ⅴ, then Ⅵ after one line.
    doc.push(kept(para(kHeadings[4], kSectionHeading)));
    doc.push(kept(rule()));
    // Attachment numbers start at 1, in the same order as the evidence table.
    if (has_records)
        for (size_t i = 0; i < paper.records.size(); ++i) attachment_block(doc, paper.records[i], i + 1);
    else
        doc.push(para("  ※ 등록된 증빙 항목 없음", kBody));
    doc.push(pdf::LineBreak{1});
    doc.push(kept(para(kHeadings[5], kSectionHeading)));
    doc.push(kept(rule()));
    const std::string sign = "   (서명) " + std::string(10, '_');
    // The signature lines stay together on one page.
    doc.push(kept(para("  작성자(담당): " + std::string(26, '_') + sign, kBody)));
    doc.push(kept(para("  검토(관리/법률): " + std::string(23, '_') + sign, kBody)));
    // The last signature line is not kept, since nothing follows it to keep it with.
    doc.push(para("  승인자: " + std::string(33, '_') + sign, kBody));
    return doc;
}

// Every path check runs before fonts are staged and the report is laid out, so a bad name costs
// neither. Errors from font staging and from building pass through unprefixed; render errors get
// the "pdf render failed" prefix.
Result<std::string> export_case_pdf(const ExportPdfArgs& args, const std::vector<std::filesystem::path>& font_candidates) {
    std::string path = TRY(exportfs::resolve_full_output_path(args.fileName, "pdf"));
    TRY(exportfs::ensure_output_dir(path));
    // The system would cut the name short at a NUL and write another file.
    if (path.find('\0') != std::string::npos)
        return Err{std::string("pdf render failed: ") + exportfs::kNulInPath};
    // Refused before the report is laid out: a pipe or device would never take it as a file.
    if (auto target = exportfs::check_output_target(path); !target)
        return Err{"pdf render failed: Could not create file " + path + ": " + target.error()};
    pdf::FontFamily family = TRY(stage_report_fonts(font_candidates));
    pdf::Document doc = TRY(build_case_report(args.paper, std::move(family)));
    if (auto written = doc.render_to_file(path); !written)
        return Err{"pdf render failed: " + written.error()};
    return path;
}

// Probes the platform's report font paths as the candidates.
Result<std::string> export_case_pdf(const ExportPdfArgs& args) { return export_case_pdf(args, report_font_paths()); }

}  // namespace hl
