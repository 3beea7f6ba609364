// Cost and size of a whole case report export (path, staged fonts, layout,
// PDF file) for 10, 50 and 500 records, and of one record whose summary gives
// the layout no place to break, at 12.5k to 100k characters.
//
// Each record has a Korean summary of about 200 characters, seal times, a
// revision count, a digest, a revision trail of up to eight lines and a
// reason, as the page sends them. The staging folder is a fresh temporary
// folder; the first run copies the font, later runs only load it.
#include "export/case_report.hpp"
#include "export/font_platform.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kWords[] = {
    "학생이", "수업",   "중에",     "교사에게", "욕설을", "했다",   "학부모가", "전화로", "폭언을", "반복적으로",
    "민원을", "제기했다", "녹취",   "파일을",   "보관함", "교실에서", "복도에서", "상담", "위협적인", "말투로",
    "사과를", "요구했다", "담임",   "교감",     "면담",   "기록",   "문자",     "메시지", "오후",   "방과",
    "후",     "다시",   "연락이",   "왔다",     "동료",   "교사가", "목격했다", "CCTV",   "확인",   "요청",
};

std::string words(std::mt19937& rng, size_t chars) {
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::string s;
    size_t n = 0;
    while (n < chars) {
        if (!s.empty()) s += ' ', ++n;
        std::string w = kWords[pick(rng)];
        s += w;
        n += w.size() / 2;  // roughly: Hangul is 3 bytes, Latin 1
    }
    return s;
}

std::string hex(std::mt19937& rng, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += d[rng() % 16];
    return s;
}

hl::ExportPdfArgs make_args(size_t records, const fs::path& file) {
    std::mt19937 rng(42);
    hl::ExportPdfArgs a;
    a.fileName = file.string();
    auto& p = a.paper;
    p.title = "학부모 반복 민원 사건";
    p.caseId = "CASE_" + hex(rng, 8) + "_18f2a";
    p.generatedAt = "2024-05-01 10:00";
    p.hashSha256 = hex(rng, 64);
    for (int i = 0; i < 4; ++i) p.overviewLines.push_back(words(rng, 80));
    for (int i = 0; i < 5; ++i) p.advisors.push_back(words(rng, 60));
    for (int i = 0; i < 5; ++i) p.facts.push_back(words(rng, 70));
    for (size_t i = 0; i < records; ++i) {
        hl::PaperRecordRow r;
        r.when = "2024-03-" + std::to_string(1 + i % 28) + " 10:" + std::to_string(10 + i % 50);
        r.kind = i % 4 == 3 ? "step" : "record";
        r.lv = std::to_string(1 + i % 4);
        r.actor = "학부모 김모";
        r.place = "교실";
        r.summary = words(rng, 200);
        r.id = "REC_" + hex(rng, 12) + "_" + hex(rng, 11);
        if (r.kind == "record") {
            r.reason = "주 당사자 기록 · 질의어 일치";
            r.originalSealedAt = "2024-03-01T01:00:00Z";
            r.lastSealedAt = "2024-03-02T01:00:00Z";
            r.revisionCount = 1 + static_cast<uint32_t>(i % 4);
            r.integrityHash = hex(rng, 64);
            r.revisionTrail.emplace();
            for (uint32_t k = *r.revisionCount; k > 0; --k)
                r.revisionTrail->push_back("REV " + std::to_string(k) + " · 2024-03-02 10:00 · " + hex(rng, 12));
        }
        p.records.push_back(std::move(r));
    }
    return a;
}

struct Scratch {
    fs::path dir;
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "hearthlog_report_bench_XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_ExportCasePdf(benchmark::State& state) {
    static Scratch scratch;
    const size_t n = static_cast<size_t>(state.range(0));
    const fs::path out = scratch.dir / ("report_" + std::to_string(n) + ".pdf");
    hl::ExportPdfArgs args = make_args(n, out);
    for (auto _ : state) {
        auto r = hl::export_case_pdf(args);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
    }
    const double size = static_cast<double>(fs::file_size(out));
    const double font = static_cast<double>(fs::file_size(hl::report_font_paths().front()));
    state.counters["pdf_bytes"] = size;
    state.counters["pct_of_font"] = 100.0 * size / font;
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ExportCasePdf)->Arg(10)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One summary of n characters: zero-width spaces, "a" with n - 1 combining
// acute accents, Hangul without spaces (the ordinary case the others are
// measured against), one Latin word, and a word mixing Hangul, Latin, marks
// and zero-width spaces. The time should grow in proportion to n for each.
struct Hostile {
    const char* name;
    const char* first;  // once, then `unit` until the summary has n characters
    const char* unit;
    size_t unit_chars;
};
const Hostile kHostile[] = {
    {"zwsp", "", "\u200b", 1},  {"marks", "a", "\u0301", 1},       {"hangul", "", "가", 1},
    {"latin_word", "", "x", 1}, {"mixed_word", "", "가a\u0301\u200b", 4},
};

void BM_ExportHostileSummary(benchmark::State& state) {
    static Scratch scratch;
    const Hostile& h = kHostile[state.range(0)];
    const size_t n = static_cast<size_t>(state.range(1));
    std::string summary = h.first;
    for (size_t chars = *h.first ? 1 : 0; chars < n; chars += h.unit_chars) summary += h.unit;
    hl::ExportPdfArgs args = make_args(0, scratch.dir / (std::string("hostile_") + h.name + ".pdf"));
    hl::PaperRecordRow r;
    r.when = "2024-03-01 10:00";
    r.kind = "record";
    r.lv = "1";
    r.actor = "학부모 김모";
    r.place = "교실";
    r.summary = std::move(summary);
    r.id = "REC_1";
    args.paper.records.push_back(std::move(r));
    for (auto _ : state) {
        auto res = hl::export_case_pdf(args);
        if (!res) {
            state.SkipWithError(res.error().c_str());
            return;
        }
    }
    state.SetLabel(h.name);
    state.counters["chars"] = static_cast<double>(n);
}

BENCHMARK(BM_ExportHostileSummary)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {12500, 25000, 50000, 100000}})
    ->ArgNames({"text", "chars"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
