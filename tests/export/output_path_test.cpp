/*
 * Tests export path handling: resolve_output_path trims Unicode White_Space, strips trailing
 * slashes and forces the wanted extension, resolve_full_output_path also requires an absolute
 * path, and ensure_output_dir creates missing parent folders. The export commands run on a
 * CommandWorker lane, and a PostedLoop hands their answers back to the test thread to be pumped.
 * The special-target test checks that pipes, sockets, device links, folders and overlong names are
 * refused, that the next command on the lane is still answered, and that the targets are left
 * unchanged.
 */
#include "export/output_path.hpp"
#include "../support/posted_loop.hpp"
#include "main/command_worker.hpp"
#include "temp_home.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The one error text for an absent, blank or not-absolute path; export commands return it as-is,
// with no prefix.
constexpr const char* kMissing = "fileName(전체 경로)가 필요해요. 프론트에서 saveDialog 결과를 넘겨주세요.";

TEST(OutputPath, ExtensionRule) {
    // The cases show that only the part after the last dot of the last name counts, that the
    // comparison ignores ASCII case only, that ".pdf" alone counts as a name with no extension,
    // and that trailing slashes are removed while "/" and ".." stay unchanged.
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
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
        EXPECT_EQ(r.value(), c.out) << c.in;
    }
    // U+3000, U+2003 and U+0085 are White_Space too, so these strings trim to nothing.
    for (const char* blank : {"", "   ", "\t\n", "\u3000\u2003", "\u0085"}) {
        auto r = hl::exportfs::resolve_output_path(std::string(blank), "pdf");
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), kMissing);
    }
    EXPECT_EQ(hl::exportfs::resolve_output_path(std::nullopt, "json").error(), kMissing);
    // Bytes that are not UTF-8 pass through; only the answer shows them as U+FFFD.
    auto bad = hl::exportfs::resolve_output_path(std::string("/tmp/\xff\xfe"), "json");
    ASSERT_TRUE(bad.ok());
    EXPECT_EQ(bad.value(), "/tmp/\xff\xfe.json");
    EXPECT_EQ(hl::exportfs::lossy_utf8(bad.value()), "/tmp/\uFFFD\uFFFD.json");
    // The truncated three-byte sequence becomes a single U+FFFD, and the 'z' after it is kept.
    EXPECT_EQ(hl::exportfs::lossy_utf8("a\xe2\x82z"), "a\uFFFDz");
}

TEST(OutputPath, TrimKeepsInnerSpaceAndBadBytes) {
    // U+2028 and U+205F at the edges are trimmed, while the inner ASCII space stays.
    EXPECT_EQ(hl::exportfs::trim_white_space(" \u2028a b\u205f "), "a b");
    EXPECT_EQ(hl::exportfs::trim_white_space("\u200bx"), "\u200bx");  // zero-width space is not White_Space
    // An invalid byte is not whitespace, so trimming stops at it and keeps it.
    EXPECT_EQ(hl::exportfs::trim_white_space(" \xff "), "\xff");
}

using OutputDir = TempHome;

// The error text of making the folder for `path`, or nothing when it is there.
std::optional<std::string> dir_error(const std::string& path) {
    // made converts to true on success; on failure, its error is the text returned below.
    auto made = hl::exportfs::ensure_output_dir(path);
    if (made) return std::nullopt;
    return made.error();
}

TEST_F(OutputDir, CreatesChainAndReportsFailures) {
    // The second call on the same chain must also succeed, so existing folders are not an error.
    EXPECT_EQ(dir_error((root / "a/b/c/file.json").string()), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    EXPECT_EQ(dir_error((root / "a/b/c/file.json").string()), std::nullopt);
    // A bare name, "/" and a file directly under "/" need no folder, so they succeed without
    // creating anything.
    EXPECT_EQ(dir_error("file.json"), std::nullopt);
    EXPECT_EQ(dir_error("/"), std::nullopt);
    EXPECT_EQ(dir_error("/file.json"), std::nullopt);

    std::ofstream(root / "plain") << "x";
    // A regular file as the direct parent gives EEXIST's text; one level deeper it gives
    // ENOTDIR's.
    EXPECT_EQ(dir_error((root / "plain/file.json").string()),
              "cannot create output directory: File exists");
    EXPECT_EQ(dir_error((root / "plain/sub/file.json").string()),
              "cannot create output directory: Not a directory");
    // Root is skipped because it bypasses the read-only mode, so creation would succeed.
    if (::geteuid() != 0) {
        fs::create_directory(root / "ro");
        fs::permissions(root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(dir_error((root / "ro/x/y/file.json").string()),
                  "cannot create output directory: Permission denied");
        // The failed call leaves no partial chain behind.
        EXPECT_FALSE(fs::exists(root / "ro/x"));
    }
}

// Hands the lane's answers to the test's thread, as the window's loop would.
using AnswerQueue = test_support::PostedLoop;

// A target that is no regular file, or whose name is too long for the system,
// is refused before anything is written or laid out, and the command lane answers the next call: a pipe nobody reads
// would otherwise hold every later command, and a pipe, socket or device
// that takes the bytes keeps no file. A name that is not a full path is
// refused as a missing one.
TEST_F(OutputDir, SpecialTargetsAreRefusedAndTheNextCommandIsAnswered) {
    const std::string not_regular = hl::exportfs::kNotRegularFile;
    // The fifo.* pipes have no reader, so opening them to write would block; the read.* pipes get
    // readers below.
    ASSERT_EQ(::mkfifo((root / "fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root / "fifo.pdf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root / "read.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root / "read.pdf").c_str(), 0600), 0);
    // Pipes with a reader waiting: opening them to write would not block.
    const int readers[] = {::open((root / "read.json").c_str(), O_RDONLY | O_NONBLOCK),
                           ::open((root / "read.pdf").c_str(), O_RDONLY | O_NONBLOCK)};
    std::vector<int> sockets;
    // Listening Unix sockets at the target names; the path must fit in sun_path, and the size
    // check guards that.
    for (const char* name : {"sock.json", "sock.pdf"}) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string at = (root / name).string();
        ASSERT_LT(at.size(), sizeof addr.sun_path) << at;
        at.copy(addr.sun_path, at.size());
        sockets.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ(::bind(sockets.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << at;
        ASSERT_EQ(::listen(sockets.back(), 1), 0);
    }
    for (const char* ext : {"json", "pdf"}) {
        // Links to character devices: /dev/full fails writes and /dev/null swallows them, and
        // either way no file is kept.
        fs::create_symlink("/dev/full", root / (std::string("full.") + ext));
        fs::create_symlink("/dev/null", root / (std::string("null.") + ext));
        fs::create_directory(root / (std::string("dir.") + ext));
    }

    // The smallest paper object the PDF command is given here; its contents play no part in the
    // refusal.
    const std::string paper = R"({"title":"t","caseId":"c","generatedAt":"g","hashSha256":"","overviewLines":[],)"
                              R"("advisors":[],"facts":[],"records":[]})";
    const fs::path here = fs::current_path();
    fs::create_directories(root / "a/b");
    // Relative names would resolve against root/a/b, so the escape checks below can look there;
    // the working folder is restored after the loop.
    fs::current_path(root / "a/b");
    // 300 bytes is longer than one name component may be, so creating the file fails with
    // ENAMETOOLONG's text.
    const std::string too_long(300, 'n');
    struct Case {
        const char* name;  // as sent, without the extension
        const char* why;   // after the command's prefix; nullptr: the missing-path text
    } cases[] = {
        {"fifo", not_regular.c_str()}, {"read", not_regular.c_str()}, {"sock", not_regular.c_str()},
        {"full", not_regular.c_str()}, {"null", not_regular.c_str()}, {"dir", "Is a directory"},
        {too_long.c_str(), "File name too long"},
        {"../../escape_rel", nullptr},  {"escape_here", nullptr},
    };
    AnswerQueue loop;
    // The worker runs jobs in order on its own lane and posts each callback through the loop.
    hl::CommandWorker worker(loop.post());
    for (const auto& c : cases) {
        for (const std::string ext : {"json", "pdf"}) {
            const bool relative = c.why == nullptr;
            // Only names that are refused as relative are sent without the root prefix.
            const std::string sent = relative ? c.name : (root / c.name).string();
            const std::string final_path = sent + "." + ext;
            std::string command, payload, expected;
            if (ext == "json") {
                command = "export_backup_json";
                payload = R"({"args":{"fileName":)" + hl::json::quote(sent) + R"(,"json":"{}"}})";
                expected = relative ? kMissing : "backup write failed: " + std::string(c.why);
            } else {
                command = "export_case_pdf";
                payload = R"({"args":{"fileName":)" + hl::json::quote(sent) + R"(,"paper":)" + paper + "}}";
                // The PDF command puts the final path, with its extension, before the system
                // error.
                expected = relative ? kMissing : "pdf render failed: Could not create file " + final_path + ": " + c.why;
            }
            std::vector<std::string> answered;
            // The job parses the body and dispatches on the lane; the callback records "ok " or
            // "err " plus the JSON, and answered, captured by reference, lives until the pump
            // below returns.
            auto submit = [&](const std::string& name, const std::string& body) {
                worker.submit(
                    [this, name, body](const std::atomic<bool>&) {
                        hl::Payload p = *hl::json::parse(body);
                        return *hl::dispatch_command(name, p, app);
                    },
                    [&answered](const hl::Answer& a) { answered.push_back((a.ok ? "ok " : "err ") + a.json); });
            };
            submit(command, payload);
            // The second command is answered only if the first one did not block the lane on a
            // pipe.
            submit("get_device_signer_info", "{}");
            // Pumps posted callbacks on this thread until both answers arrive, or fails after 30
            // seconds.
            ASSERT_TRUE(loop.pump_until([&] { return answered.size() == 2; }, std::chrono::seconds(30))) << final_path << ": the lane is stuck";
            EXPECT_EQ(answered[0], "err " + hl::json::quote(expected)) << final_path;
            EXPECT_EQ(answered[1].rfind("ok {", 0), 0u) << final_path << ": " << answered[1];
        }
    }
    fs::current_path(here);
    // Nothing went through the pipes, nothing landed beside the working folder.
    char byte;
    for (int fd : readers) {
        // A read of 0 on each nonblocking reader means no byte is pending in the pipe.
        EXPECT_EQ(::read(fd, &byte, 1), 0);
        ::close(fd);
    }
    for (int fd : sockets) ::close(fd);
    // Neither the escaping relative name nor the plain one may appear at the root or in the old
    // working folder.
    for (const char* gone : {"escape_rel.json", "escape_rel.pdf", "a/b/escape_here.json", "a/b/escape_here.pdf"})
        EXPECT_FALSE(fs::exists(root / gone)) << gone;
    // Every special target keeps its kind, and the folders stay empty.
    for (const char* ext : {"json", "pdf"}) {
        EXPECT_TRUE(fs::is_fifo(root / (std::string("fifo.") + ext)));
        EXPECT_TRUE(fs::is_socket(root / (std::string("sock.") + ext)));
        EXPECT_TRUE(fs::is_symlink(root / (std::string("null.") + ext)));
        EXPECT_TRUE(fs::is_empty(root / (std::string("dir.") + ext)));
    }
}

// The full-path rule comes on top of the extension rule.
TEST(OutputPath, ExportsTakeOnlyFullPaths) {
    // "./" and "~" are not expanded, and leading ideographic space is trimmed before the check, so
    // each of these is still relative and gets the missing-path text.
    for (const char* relative : {"case", "./case.pdf", "../../escape_rel", "rel/dir/case.txt", " \u3000x", "~/case.pdf"}) {
        auto r = hl::exportfs::resolve_full_output_path(std::string(relative), "pdf");
        EXPECT_FALSE(r.ok()) << relative;
        EXPECT_EQ(r.error(), kMissing) << relative;
    }
    // On an absolute path, trimming and the extension rule apply as before.
    auto r = hl::exportfs::resolve_full_output_path(std::string(" /docs/case.txt "), "pdf");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), "/docs/case.pdf");
    EXPECT_EQ(hl::exportfs::resolve_full_output_path(std::nullopt, "json").error(), kMissing);
}

}  // namespace
