// Helpers of the PDF tests: a temporary folder per test, running the command
// line tool and reading the written PDF back with poppler's tools.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace pdftest {

namespace fs = std::filesystem;

struct Proc {
    int rc = -1;
    std::string out;
};

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline Proc run(const std::string& cmd) {
    Proc r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A fresh folder for one test, used as its TMPDIR too; removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "hearthlog_pdf_test_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path fonts() const { return path_ / "hearthlog_fonts"; }

private:
    fs::path path_;
};

// The shell command that runs export_case_pdf through hearthlog-invoke with
// TMPDIR set to tmp.
inline std::string export_command(const TempDir& tmp, const std::string& args_json) {
    fs::path payload = tmp.path() / "payload.json";
    write_file(payload, "{\"args\":" + args_json + "}");
    return "TMPDIR=" + shell_quote(tmp.path().string()) + " " + shell_quote(HEARTHLOG_INVOKE) +
           " export_case_pdf - < " + shell_quote(payload.string()) + " 2>&1";
}

// Runs export_case_pdf through hearthlog-invoke with TMPDIR set to tmp;
// `shell_prefix` goes before it (e.g. a file size limit).
inline Proc invoke_export(const TempDir& tmp, const std::string& args_json, const std::string& shell_prefix = "") {
    return run(shell_prefix + export_command(tmp, args_json));
}

// A full disk to order: runs the shell `script` in a mount namespace of its
// own where `dir` is a tmpfs of `kib` KiB. False (and nothing run) where the
// system allows no such namespace.
inline bool run_on_small_disk(const fs::path& dir, int kib, const std::string& script, Proc& out) {
    if (run("unshare -m true 2>/dev/null").rc != 0) return false;
    fs::create_directories(dir);
    std::string inner = "mount -t tmpfs -o size=" + std::to_string(kib) + "k hearthlog-test " +
                        shell_quote(dir.string()) + " || exit 99; " + script;
    out = run("unshare -m sh -c " + shell_quote(inner) + " 2>&1");
    return out.rc != 99;
}

// Text of the whole file (or of one page) in reading order.
inline std::string pdf_text(const fs::path& pdf, int page = 0) {
    std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return run("pdftotext -raw" + range + " " + shell_quote(pdf.string()) + " - 2>&1").out;
}

inline int pdf_pages(const fs::path& pdf) {
    std::string info = run("pdfinfo " + shell_quote(pdf.string()) + " 2>&1").out;
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) return std::stoi(m[1]);
    return -1;
}

// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && l.front() == '\f') l.erase(0, 1);  // page ends
        out.push_back(l);
    }
    return out;
}

inline bool has_line(const std::string& text, const std::string& line) {
    for (const auto& l : lines_of(text))
        if (l == line) return true;
    return false;
}

// Word boxes from pdftotext -bbox: text with its box in points.
struct Word {
    std::string text;
    double x_min, y_min, x_max, y_max;
    int page;
};

inline std::vector<Word> pdf_words(const fs::path& pdf) {
    std::string html = run("pdftotext -bbox " + shell_quote(pdf.string()) + " - 2>&1").out;
    std::vector<Word> words;
    int page = 0;
    std::regex word_re(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (const auto& line : lines_of(html)) {
        if (line.find("<page ") != std::string::npos) ++page;
        std::smatch m;
        if (std::regex_search(line, m, word_re))
            words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), page});
    }
    return words;
}

// One page rendered in grey at 72 dpi (one pixel per point), 0 black to 255 white.
struct GrayPage {
    int width = 0, height = 0;
    std::string pixels;
    unsigned char at(int x, int y) const { return static_cast<unsigned char>(pixels[size_t(y) * width + x]); }
};

inline GrayPage render_gray(const fs::path& pdf, int page, const fs::path& dir) {
    fs::path prefix = dir / ("page" + std::to_string(page));
    run("pdftoppm -gray -r 72 -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
        shell_quote(pdf.string()) + " " + shell_quote(prefix.string()));
    std::istringstream in(read_file(prefix.string() + ".pgm"));
    GrayPage g;
    std::string magic;
    int maxv = 0;
    in >> magic >> g.width >> g.height >> maxv;
    in.get();
    if (magic != "P5") return {};
    g.pixels.assign(std::istreambuf_iterator<char>(in), {});
    if (g.pixels.size() < size_t(g.width) * g.height) return {};
    return g;
}

// Dark pixels inside a word's box: the ink its glyphs leave.
inline int ink(const GrayPage& g, const Word& w) {
    int dark = 0;
    for (int y = std::max(0, int(w.y_min)); y < std::min(g.height, int(w.y_max) + 1); ++y)
        for (int x = std::max(0, int(w.x_min)); x < std::min(g.width, int(w.x_max) + 1); ++x)
            if (g.at(x, y) < 128) ++dark;
    return dark;
}

}  // namespace pdftest
