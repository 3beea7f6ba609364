// The staged copies of the Korean font in the temporary folder.
#include "export/case_report.hpp"
#include "export/font_platform.hpp"
#include "export/font_staging.hpp"
#include "pdf_tools.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pdftest;

const char* kFaces[] = {"KoreanFont-Regular.ttf", "KoreanFont-Bold.ttf", "KoreanFont-Italic.ttf",
                        "KoreanFont-BoldItalic.ttf"};

const std::string kPaper =
    R"({"title":"t","caseId":"c","generatedAt":"g","hashSha256":"","overviewLines":[],"advisors":[],"facts":[],"records":[]})";

std::string args(const fs::path& file) { return "{\"fileName\":\"" + file.string() + "\",\"paper\":" + kPaper + "}"; }

// Identity of a file's current content: inode and modification time.
std::pair<ino_t, long long> identity(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

class FontStaging : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path out = tmp.path() / "r.pdf";
    const fs::path source = hl::report_font_paths().front();
    void SetUp() override {
        if (!fs::exists(source)) GTEST_SKIP() << "no system font at " << source;
    }
};

TEST_F(FontStaging, FirstExportCopiesFourIdenticalFilesAndLaterOnesCopyNone) {
    ASSERT_FALSE(fs::exists(tmp.fonts()));
    Proc r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    const std::string original = read_file(source);
    std::map<std::string, std::pair<ino_t, long long>> ids;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.fonts())) ++entries;
    EXPECT_EQ(entries, 4u);
    for (const char* f : kFaces) {
        EXPECT_TRUE(read_file(tmp.fonts() / f) == original) << f;
        ids[f] = identity(tmp.fonts() / f);
    }

    r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    for (const char* f : kFaces) EXPECT_EQ(identity(tmp.fonts() / f), ids[f]) << f;

    // With the Bold copy gone, only that one is copied again.
    fs::remove(tmp.fonts() / "KoreanFont-Bold.ttf");
    r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(read_file(tmp.fonts() / "KoreanFont-Bold.ttf") == original);
    for (const char* f : {"KoreanFont-Regular.ttf", "KoreanFont-Italic.ttf", "KoreanFont-BoldItalic.ttf"})
        EXPECT_EQ(identity(tmp.fonts() / f), ids[f]) << f;
}

TEST_F(FontStaging, DamagedCopiesStayAndFailTheLoad) {
    struct Case {
        const char* face;
        bool as_folder;
        std::string error_start;
    };
    const Case cases[] = {
        {"KoreanFont-Regular.ttf", false, "font load failed: Failed to parse font file "},
        {"KoreanFont-Italic.ttf", true, "font load failed: Failed to open font file "},
    };
    for (const auto& c : cases) {
        TempDir t;
        fs::create_directories(t.fonts());
        fs::path face = t.fonts() / c.face;
        if (c.as_folder)
            fs::create_directory(face);
        else
            write_file(face, "");
        Proc r = invoke_export(t, args(t.path() / "r.pdf"));
        EXPECT_EQ(r.rc, 1) << c.face;
        EXPECT_EQ(r.out.rfind("\"" + c.error_start + face.string(), 0), 0u) << r.out;
        EXPECT_FALSE(fs::exists(t.path() / "r.pdf"));
        // Left as it was; the other faces were copied.
        EXPECT_EQ(fs::is_directory(face), c.as_folder);
        if (!c.as_folder) {
            EXPECT_EQ(fs::file_size(face), 0u);
        }
        for (const char* f : kFaces) {
            if (std::string(f) != c.face) {
                EXPECT_EQ(fs::file_size(t.fonts() / f), fs::file_size(source)) << f;
            }
        }
    }
}

TEST_F(FontStaging, UnusableTemporaryFolder) {
    write_file(tmp.path() / "file", "x");
    Proc r = run("TMPDIR=" + shell_quote((tmp.path() / "file").string()) + " " + shell_quote(HEARTHLOG_INVOKE) +
                " export_case_pdf " + shell_quote("{\"args\":" + args(out) + "}"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out.rfind("\"cannot create temp font dir: ", 0), 0u) << r.out;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(FontStaging, TheFolderIsThisUsersAlone) {
    // Made private; one of ours that others may write to is closed.
    Proc r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(fs::status(tmp.fonts()).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::permissions(tmp.fonts(), fs::perms::all);
    r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(fs::status(tmp.fonts()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A link in its place, or a folder of another account, is refused and
    // nothing is copied into it.
    struct Case {
        const char* what;
        bool as_link;
    } cases[] = {{"not a folder: ", true}, {"owned by another user: ", false}};
    for (const auto& c : cases) {
        if (!c.as_link && ::geteuid() != 0) continue;  // needs the right to give a folder away
        TempDir t;
        fs::path elsewhere = t.path() / "elsewhere";
        fs::create_directory(elsewhere);
        if (c.as_link) {
            fs::create_directory_symlink(elsewhere, t.fonts());
        } else {
            fs::create_directory(t.fonts());
            ASSERT_EQ(::chown(t.fonts().c_str(), 65534, 65534), 0);
        }
        r = invoke_export(t, args(t.path() / "r.pdf"));
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out, "\"cannot create temp font dir: " + std::string(c.what) + t.fonts().string() + "\"\n");
        EXPECT_TRUE(fs::is_empty(c.as_link ? elsewhere : t.fonts()));
        EXPECT_FALSE(fs::exists(t.path() / "r.pdf"));
    }
}

// The candidate list is a parameter of the body, so the missing-font case
// runs in process with a list that names nothing.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const fs::path& p) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", p.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

TEST_F(FontStaging, MissingSystemFontFailsEvenWithCopiesInPlace) {
    ScopedTmpdir scoped(tmp.path());
    hl::ExportPdfArgs a;
    a.paper.title = "t";
    a.fileName = out.string();
    // A first export stages the copies.
    hl::CommandResult ok = hl::export_case_pdf(a, {tmp.path() / "absent.ttf", source});
    ASSERT_TRUE(ok.ok) << ok.text;
    fs::remove(out);

    hl::CommandResult r = hl::export_case_pdf(a, {tmp.path() / "absent.ttf", tmp.path() / "Absent.ttf"});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Korean font not found (AppleGothic/Malgun/Nanum/Noto).");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(FontStaging, CopyLeavesAnExistingTargetAlone) {
    fs::path target = tmp.path() / "t.ttf";
    write_file(target, "old");
    hl::copy_font_file(source, target);
    EXPECT_EQ(read_file(target), "old");

    try {
        hl::copy_font_file(tmp.path() / "absent.ttf", tmp.path() / "new.ttf");
        ADD_FAILURE() << "copy of a missing source succeeded";
    } catch (const hl::ExportError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("font copy failed: cannot copy to " + (tmp.path() / "new.ttf").string() + ": ", 0),
                  0u)
            << e.what();
    }
}

// Names in the folder other than the four faces' (temporary copies left behind).
std::vector<std::string> strays(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (std::find(std::begin(kFaces), std::end(kFaces), name) == std::end(kFaces)) out.push_back(name);
    }
    return out;
}

TEST_F(FontStaging, ACopyCutShortLeavesNoFaceAndTheNextExportCopiesWhole) {
    // The system refuses files over 1 MiB: the first copy fails halfway.
    Proc r = invoke_export(tmp, args(out), "trap '' XFSZ; ulimit -f 1024; ");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "\"font copy failed: cannot copy to " + (tmp.fonts() / kFaces[0]).string() +
                         ": File too large\"\n");
    EXPECT_FALSE(fs::exists(out));
    for (const char* f : kFaces) EXPECT_FALSE(fs::exists(tmp.fonts() / f)) << f;
    EXPECT_TRUE(strays(tmp.fonts()).empty());

    r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    const std::string original = read_file(source);
    for (const char* f : kFaces) EXPECT_TRUE(read_file(tmp.fonts() / f) == original) << f;
}

TEST_F(FontStaging, AFullDiskFailsWithTheSystemsWordsAndLeavesNoFace) {
    // The temporary folder on a disk of 1 MiB, smaller than one copy.
    const fs::path small = tmp.path() / "small";
    const std::string fonts = (small / "hearthlog_fonts").string();
    Proc r;
    const std::string script = "TMPDIR=" + shell_quote(small.string()) + " " + shell_quote(HEARTHLOG_INVOKE) +
                               " export_case_pdf " + shell_quote("{\"args\":" + args(out) + "}") +
                               "; echo rc=$?; ls -A " + shell_quote(fonts);
    if (!run_on_small_disk(small, 1024, script, r)) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(r.out, "\"font copy failed: cannot copy to " + fonts + "/" + kFaces[0] +
                         ": No space left on device\"\nrc=1\n");
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
