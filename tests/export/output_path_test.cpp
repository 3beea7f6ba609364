#include "export/output_path.hpp"
#include "temp_home.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kMissing = "fileName(전체 경로)가 필요해요. 프론트에서 saveDialog 결과를 넘겨주세요.";

TEST(OutputPath, ExtensionRule) {
    struct Case {
        const char* in;
        const char* ext;
        const char* out;
    } cases[] = {
        {"  /docs/case.pdf \t", "pdf", "/docs/case.pdf"},
        {"/docs/case", "pdf", "/docs/case.pdf"},
        {"/docs/case.PDF", "pdf", "/docs/case.PDF"},
        {"/docs/a.b.c", "pdf", "/docs/a.b.pdf"},
        {"/docs/case.", "pdf", "/docs/case.pdf"},
        {"/docs/case.json", "pdf", "/docs/case.pdf"},
        {"/docs/.pdf", "pdf", "/docs/.pdf.pdf"},
        {"/docs/sub/", "pdf", "/docs/sub.pdf"},
        {"/docs/sub//", "pdf", "/docs/sub.pdf"},
        {"/", "pdf", "/"},
        {"/docs/..", "pdf", "/docs/.."},
        {"case", "pdf", "case.pdf"},
        {"rel/dir/case.txt", "json", "rel/dir/case.json"},
        {"/docs/backup.JSON", "json", "/docs/backup.JSON"},
        {"/docs/backup.txt", "json", "/docs/backup.json"},
        {"/docs/backup.jſon", "json", "/docs/backup.json"},  // only A-Z are folded
        {"\u3000/docs/보고서\u00a0", "pdf", "/docs/보고서.pdf"},
        {"/docs/ a ", "pdf", "/docs/ a.pdf"},
        {"/d.x/case", "pdf", "/d.x/case.pdf"},
    };
    for (const auto& c : cases) {
        auto r = hl::exportfs::resolve_output_path(std::string(c.in), c.ext);
        ASSERT_TRUE(r.path) << c.in << ": " << r.error;
        EXPECT_EQ(*r.path, c.out) << c.in;
    }
    for (const char* blank : {"", "   ", "\t\n", "\u3000\u2003", "\u0085"}) {
        auto r = hl::exportfs::resolve_output_path(std::string(blank), "pdf");
        EXPECT_FALSE(r.path);
        EXPECT_EQ(r.error, kMissing);
    }
    EXPECT_EQ(hl::exportfs::resolve_output_path(std::nullopt, "json").error, kMissing);
    // Bytes that are not UTF-8 pass through; only the answer shows them as U+FFFD.
    auto bad = hl::exportfs::resolve_output_path(std::string("/tmp/\xff\xfe"), "json");
    ASSERT_TRUE(bad.path);
    EXPECT_EQ(*bad.path, "/tmp/\xff\xfe.json");
    EXPECT_EQ(hl::exportfs::lossy_utf8(*bad.path), "/tmp/\uFFFD\uFFFD.json");
    EXPECT_EQ(hl::exportfs::lossy_utf8("a\xe2\x82z"), "a\uFFFDz");
}

TEST(OutputPath, TrimKeepsInnerSpaceAndBadBytes) {
    EXPECT_EQ(hl::exportfs::trim_white_space(" \u2028a b\u205f "), "a b");
    EXPECT_EQ(hl::exportfs::trim_white_space("\u200bx"), "\u200bx");  // zero-width space is not White_Space
    EXPECT_EQ(hl::exportfs::trim_white_space(" \xff "), "\xff");
}

using OutputDir = TempHome;

TEST_F(OutputDir, CreatesChainAndReportsFailures) {
    EXPECT_EQ(hl::exportfs::ensure_output_dir((root / "a/b/c/file.json").string()), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    EXPECT_EQ(hl::exportfs::ensure_output_dir((root / "a/b/c/file.json").string()), std::nullopt);
    EXPECT_EQ(hl::exportfs::ensure_output_dir("file.json"), std::nullopt);
    EXPECT_EQ(hl::exportfs::ensure_output_dir("/"), std::nullopt);
    EXPECT_EQ(hl::exportfs::ensure_output_dir("/file.json"), std::nullopt);

    std::ofstream(root / "plain") << "x";
    EXPECT_EQ(hl::exportfs::ensure_output_dir((root / "plain/file.json").string()),
              "cannot create output directory: File exists");
    EXPECT_EQ(hl::exportfs::ensure_output_dir((root / "plain/sub/file.json").string()),
              "cannot create output directory: Not a directory");
    if (::geteuid() != 0) {
        fs::create_directory(root / "ro");
        fs::permissions(root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(hl::exportfs::ensure_output_dir((root / "ro/x/y/file.json").string()),
                  "cannot create output directory: Permission denied");
        EXPECT_FALSE(fs::exists(root / "ro/x"));
    }
}

}  // namespace
