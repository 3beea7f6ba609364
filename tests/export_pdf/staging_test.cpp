// The staged copies of the Korean font in the temporary folder.
#include "export/case_report.hpp"
#include "export/font_platform.hpp"
#include "export/font_staging.hpp"
#include "pdf_tools.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pdftest;

// The four face names the export stages in the fonts folder. strays() treats any other name found
// there as a leftover temporary copy.
const char* kFaces[] = {"KoreanFont-Regular.ttf", "KoreanFont-Bold.ttf", "KoreanFont-Italic.ttf",
                        "KoreanFont-BoldItalic.ttf"};

// A minimal report with empty lists, which is enough for an export to run through font staging and
// write a PDF.
const std::string kPaper =
    R"({"title":"t","caseId":"c","generatedAt":"g","hashSha256":"","overviewLines":[],"advisors":[],"facts":[],"records":[]})";

// Builds the export arguments by plain concatenation with no escaping, so the path must contain no
// quote or backslash for the JSON to stay valid.
std::string args(const fs::path& file) { return "{\"fileName\":\"" + file.string() + "\",\"paper\":" + kPaper + "}"; }

// Identity of a file's current content: inode and modification time.
std::pair<ino_t, long long> identity(const fs::path& p) {
    struct stat st {};
    // A failed stat yields {0, 0}, so a missing file never matches the recorded identity of an
    // existing one.
    if (::stat(p.c_str(), &st) != 0) return {0, 0};
    // Folds modification time into nanoseconds, for example 2 s and 5 ns become 2000000005. A
    // rewrite in place keeps the inode but moves this value, while a replacement by rename changes
    // the inode.
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Names in the folder other than the four faces' (temporary copies left behind).
std::vector<std::string> strays(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overload makes a missing folder yield no entries instead of throwing, so a
    // folder that was never created reports no strays.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (std::find(std::begin(kFaces), std::end(kFaces), name) == std::end(kFaces)) out.push_back(name);
    }
    return out;
}

// Each test gets its own TempDir. out is the PDF target, and source is the first candidate from
// hl::report_font_paths(), the file every staged copy is compared against.
class FontStaging : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path out = tmp.path() / "r.pdf";
    const fs::path source = hl::report_font_paths().front();
    void SetUp() override {
        // Machines without that font skip these tests instead of failing them.
        if (!fs::exists(source)) GTEST_SKIP() << "no system font at " << source;
    }
};

TEST_F(FontStaging, FirstExportCopiesFourIdenticalFilesAndLaterOnesCopyNone) {
    // The staging folder must be absent so that every entry counted below comes from this first
    // export.
    ASSERT_FALSE(fs::exists(tmp.fonts()));
    Proc r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    const std::string original = read_file(source);
    std::map<std::string, std::pair<ino_t, long long>> ids;
    size_t entries = 0;
    // Counts every entry, not only the faces, so a leftover temporary file would raise the count
    // to five.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.fonts())) ++entries;
    EXPECT_EQ(entries, 4u);
    for (const char* f : kFaces) {
        EXPECT_TRUE(read_file(tmp.fonts() / f) == original) << f;
        // These identities let later exports prove a face was left alone rather than copied again.
        ids[f] = identity(tmp.fonts() / f);
    }

    r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    for (const char* f : kFaces) EXPECT_EQ(identity(tmp.fonts() / f), ids[f]) << f;

    // With the Bold copy gone, only that one is copied again.
    fs::remove(tmp.fonts() / "KoreanFont-Bold.ttf");
    // Removing one face must restage only that face. The three others keep their identities.
    r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(read_file(tmp.fonts() / "KoreanFont-Bold.ttf") == original);
    for (const char* f : {"KoreanFont-Regular.ttf", "KoreanFont-Italic.ttf", "KoreanFont-BoldItalic.ttf"})
        EXPECT_EQ(identity(tmp.fonts() / f), ids[f]) << f;
}

// Ink of a bold word (the cover table's label) and of a regular one (its
// value) on the cover page: a face that loads but draws nothing leaves none.
std::pair<int, int> cover_ink(const fs::path& pdf, const fs::path& dir) {
    // Renders page 1 in grayscale into dir and measures ink inside each word's box. A word not
    // found on page 1 stays at -1.
    GrayPage g = render_gray(pdf, 1, dir);
    int bold = -1, regular = -1;
    for (const auto& w : pdf_words(pdf)) {
        if (w.page != 1) continue;
        if (w.text == "사건명") bold = ink(g, w);
        if (w.text == "내부검토용(업무상") regular = ink(g, w);
    }
    return {bold, regular};
}

TEST_F(FontStaging, ADamagedCopyIsStagedAgainAndPrints) {
    const std::string original = read_file(source);
    struct Case {
        const char* what;
        const char* face;
        std::function<void(const fs::path& face, const fs::path& dir)> damage;
    };
    // cut returns a damage function that truncates the face to the given size, so its size no
    // longer matches the source.
    auto cut = [](size_t size) { return [size](const fs::path& f, const fs::path&) { fs::resize_file(f, size); }; };
    const Case cases[] = {
        {"Bold cut to 2 MB", "KoreanFont-Bold.ttf", cut(2000000)},
        {"Regular cut to 4 MB", "KoreanFont-Regular.ttf", cut(4000000)},
        {"Regular emptied", "KoreanFont-Regular.ttf", cut(0)},
        {"Regular changed, same size", "KoreanFont-Regular.ttf",
         [&](const fs::path& f, const fs::path&) {
             std::string b = read_file(f);
             // Zeroes 4096 bytes from the middle, keeping the size equal, so only a comparison of
             // contents can detect the damage.
             for (size_t i = b.size() / 2; i < b.size() / 2 + 4096; ++i) b[i] = '\0';
             write_file(f, b);
         }},
        {"Italic a link to another file", "KoreanFont-Italic.ttf",
         [](const fs::path& f, const fs::path& dir) {
             write_file(dir / "other", "other");
             fs::remove(f);
             // The face becomes a symlink to another file. The check at the end of the loop
             // confirms the link was replaced rather than written through.
             fs::create_symlink(dir / "other", f);
         }},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so every damage starts from a fully staged set.
        TempDir t;
        const fs::path pdf = t.path() / "r.pdf";
        Proc r = invoke_export(t, args(pdf));
        ASSERT_EQ(r.rc, 0) << r.out;
        // The clean export's ink is the baseline that the repaired export must match exactly.
        const auto clean = cover_ink(pdf, t.path());
        // More than 20 inked pixels means the face really drew the word; a face that loads but
        // draws nothing would fail here.
        ASSERT_GT(clean.first, 20) << "no ink in a clean export";
        ASSERT_GT(clean.second, 20) << "no ink in a clean export";
        const fs::path face = t.fonts() / c.face;
        c.damage(face, t.path());

        r = invoke_export(t, args(pdf));
        EXPECT_EQ(r.rc, 0) << c.what << ": " << r.out;
        EXPECT_FALSE(fs::is_symlink(face)) << c.what;
        EXPECT_TRUE(read_file(face) == original) << c.what;
        EXPECT_EQ(cover_ink(pdf, t.path()), clean) << c.what;
        // Repairing a face must leave no temporary copy behind in the folder.
        EXPECT_TRUE(strays(t.fonts()).empty()) << c.what;
        if (fs::exists(t.path() / "other")) {
            EXPECT_EQ(read_file(t.path() / "other"), "other") << "written through the link";
        }
    }
}

TEST_F(FontStaging, AFolderInAFacesPlaceStaysAndFailsTheExport) {
    // A directory in a face's place cannot be overwritten. The export must exit with 1 and this
    // exact message, keep the directory, and write no PDF.
    fs::create_directories(tmp.fonts() / "KoreanFont-Bold.ttf");
    Proc r = invoke_export(tmp, args(out));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "\"font copy failed: cannot copy to " + (tmp.fonts() / "KoreanFont-Bold.ttf").string() +
                         ": Is a directory\"\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_directory(tmp.fonts() / "KoreanFont-Bold.ttf"));
    EXPECT_TRUE(strays(tmp.fonts()).empty());
}

TEST_F(FontStaging, UnusableTemporaryFolder) {
    write_file(tmp.path() / "file", "x");
    // Points TMPDIR at a regular file, run through the shell so the variable reaches the export
    // process, which makes the fonts folder impossible to create.
    Proc r = run("TMPDIR=" + shell_quote((tmp.path() / "file").string()) + " " + shell_quote(HEARTHLOG_INVOKE) +
                " export_case_pdf " + shell_quote("{\"args\":" + args(out) + "}"));
    EXPECT_EQ(r.rc, 1);
    // rfind with position 0 returns 0 only when r.out starts with the prefix.
    EXPECT_EQ(r.out.rfind("\"cannot create temp font dir: ", 0), 0u) << r.out;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(FontStaging, TheFolderIsThisUsersAlone) {
    // Made private; one of ours that others may write to is closed.
    Proc r = invoke_export(tmp, args(out));
    ASSERT_EQ(r.rc, 0) << r.out;
    // Masking with perms::all drops the non-permission bits, so only mode 0700 passes.
    EXPECT_EQ(fs::status(tmp.fonts()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Opens the folder to everyone; the next export must narrow it back to owner-only.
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
        // Giving the folder to another account with chown requires root, so that case runs only as
        // root.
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
        // Checks that nothing was copied into the link's target or into the other account's
        // folder.
        EXPECT_TRUE(fs::is_empty(c.as_link ? elsewhere : t.fonts()));
        EXPECT_FALSE(fs::exists(t.path() / "r.pdf"));
    }
}

// The candidate list is a parameter of the body, so the missing-font case
// runs in process with a list that names nothing.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const fs::path& p) {
        // Remembers any existing TMPDIR so the destructor can restore it, or unset it if there was
        // none.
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
    // Empty when TMPDIR was unset at construction.
    std::optional<std::string> old_;
};

TEST_F(FontStaging, MissingSystemFontFailsEvenWithCopiesInPlace) {
    ScopedTmpdir scoped(tmp.path());
    hl::ExportPdfArgs a;
    a.paper.title = "t";
    a.fileName = out.string();
    // A first export stages the copies.
    auto ok = hl::export_case_pdf(a, {tmp.path() / "absent.ttf", source});
    ASSERT_TRUE(ok) << ok.error();
    fs::remove(out);

    // With every candidate missing, the export fails with this message even though staged copies
    // from the first call exist.
    auto r = hl::export_case_pdf(a, {tmp.path() / "absent.ttf", tmp.path() / "Absent.ttf"});
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), "Korean font not found (AppleGothic/Malgun/Nanum/Noto).");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(FontStaging, ASourceThatIsNoFontFailsTheLoadWithTheEnginesWords) {
    ScopedTmpdir scoped(tmp.path());
    // The first face's staged copy is the file the engine's parse error names.
    const fs::path regular = tmp.fonts() / kFaces[0];
    const struct {
        const char* bytes;
        std::string error_start;
    } cases[] = {
        {"", "font load failed: Failed to parse font file " + regular.string() + ": the file is empty"},
        {"no font at all, only words", "font load failed: Failed to parse font file " + regular.string() + ": "},
    };
    for (const auto& c : cases) {
        const fs::path bogus = tmp.path() / "bogus.ttf";
        write_file(bogus, c.bytes);
        // A single bogus source is still copied to all four faces before loading fails.
        auto staged = hl::stage_report_fonts({bogus});
        EXPECT_FALSE(staged.ok()) << "a face that is no font loaded";
        if (!staged.ok()) {
            // A prefix check, since only the first case fixes the engine's wording after the
            // colon.
            EXPECT_EQ(staged.error().rfind(c.error_start, 0), 0u) << staged.error();
        }
        // Staged like any source: the copies hold its bytes.
        for (const char* f : kFaces) EXPECT_EQ(read_file(tmp.fonts() / f), c.bytes) << f;
    }
}

TEST_F(FontStaging, CopyKeepsAWholeCopyAndReplacesAnyOther) {
    const std::string original = read_file(source);
    fs::path target = tmp.path() / "t.ttf";
    // A target holding other content must be replaced by a whole copy.
    write_file(target, "old");
    ASSERT_TRUE(hl::copy_font_file(source, target).ok());
    EXPECT_TRUE(read_file(target) == original);
    const auto kept = identity(target);
    // Copying onto an identical whole copy must not rewrite it, so its inode and mtime stay the
    // same.
    ASSERT_TRUE(hl::copy_font_file(source, target).ok());
    EXPECT_EQ(identity(target), kept);

    auto copied = hl::copy_font_file(tmp.path() / "absent.ttf", tmp.path() / "new.ttf");
    ASSERT_FALSE(copied.ok()) << "copy of a missing source succeeded";
    // For a missing source the error still names the target path, followed by the system's reason.
    const std::string expected = "font copy failed: cannot copy to " + (tmp.path() / "new.ttf").string() + ": ";
    EXPECT_EQ(copied.error().rfind(expected, 0), 0u) << copied.error();
}

TEST_F(FontStaging, ACopyCutShortLeavesNoFaceAndTheNextExportCopiesWhole) {
    // The system refuses files over 1 MiB: the first copy fails halfway.
    Proc r = invoke_export(tmp, args(out), "trap '' XFSZ; ulimit -f 1024; ");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "\"font copy failed: cannot copy to " + (tmp.fonts() / kFaces[0]).string() +
                         ": File too large\"\n");
    EXPECT_FALSE(fs::exists(out));
    // A partial copy must not remain under a face's name, so the next export cannot mistake it for
    // a staged face.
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
    // The staging folder the export creates under TMPDIR.
    const std::string fonts = (small / "hearthlog_fonts").string();
    Proc r;
    const std::string script = "TMPDIR=" + shell_quote(small.string()) + " " + shell_quote(HEARTHLOG_INVOKE) +
                               " export_case_pdf " + shell_quote("{\"args\":" + args(out) + "}") +
                               "; echo rc=$?; ls -A " + shell_quote(fonts);
    // Without a mount namespace the small disk cannot be made, so the test is skipped.
    if (!run_on_small_disk(small, 1024, script, r)) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(r.out, "\"font copy failed: cannot copy to " + fonts + "/" + kFaces[0] +
                         ": No space left on device\"\nrc=1\n");
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
