/*
 * Exercises the export_backup_json command end to end through the TempHome fixture's call and
 * invoke, and the library function directly for a name that is not UTF-8. A request carries a full
 * path under one of several accepted keys, plus the text to write. The tests pin several
 * behaviours. The text is written unchanged, blanks around the name are trimmed, the extension
 * becomes ".json" and missing folders are made. Replacing a file keeps its mode and leaves no
 * temporary, and a failed write keeps the previous file. The tests also pin every error text
 * exactly, including for relative names, blanks, devices, NUL bytes and read-only folders.
 */
#include "export/backup_export.hpp"
#include "temp_home.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// This is the answer for a name that is absent, null, blank or relative; it is compared
// JSON-quoted after "err ".
constexpr const char* kMissing = "fileName(전체 경로)가 필요해요. 프론트에서 saveDialog 결과를 넘겨주세요.";

class Backup : public TempHome {
protected:
    // Builds the request body by hand so the name can sit under any accepted key. Both values go
    // through hl::json::quote, so quotes, tabs and non-ASCII text survive. The answer is the
    // fixture's "ok …" or "err …" text.
    std::string save(const std::string& file_name, const std::string& json, const char* key = "fileName") {
        return call("export_backup_json", std::string(R"({"args":{")") + key + "\":" + hl::json::quote(file_name) +
                                              R"(,"json":)" + hl::json::quote(json) + "}}");
    }
    // This is the expected success answer: the written path, JSON-quoted.
    static std::string ok(const fs::path& p) { return "ok " + hl::json::quote(p.string()); }
    // Counts the direct children of dir, to prove nothing is left beside a written file.
    size_t entries(const fs::path& dir) {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
        return n;
    }
};

TEST_F(Backup, WritesTheTextByteForByte) {
    const fs::path out = root / "out";
    // The rows show how names are adjusted. Blanks, including the ideographic space, are trimmed
    // and ".txt" becomes ".json". A trailing slash in "sub/" gives "sub.json", ".JSON" is kept as
    // it is, and the missing folders deep/er/still are created. The empty text gives an empty
    // file.
    struct Case {
        std::string file_name;
        fs::path written;
        std::string json;
    } cases[] = {
        {(out / "backup.json").string(), out / "backup.json", "{\n  \"format\": \"hearthlog-backup/v3\"\n}"},
        {"  " + (out / "b.txt").string() + "\t\u3000", out / "b.json", "한글 \u2028 text\r\n"},
        {(out / "c.JSON").string(), out / "c.JSON", "not json at all {"},
        {(out / "deep/er/still/d").string(), out / "deep/er/still/d.json", ""},
        {(out / "sub/").string(), out / "sub.json", "\"x\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(save(c.file_name, c.json), ok(c.written)) << c.file_name;
        EXPECT_EQ(read_file(c.written), c.json) << c.file_name;
    }
    // The other names of the file name work the same.
    for (const char* key : {"filePath", "outputPath", "path", "savePath"})
        EXPECT_EQ(save((out / key).string(), key, key), ok(out / (std::string(key) + ".json")));
    // A relative name is refused: it would land wherever the program runs.
    const fs::path here = fs::current_path();
    // Working inside out makes any leak visible: if "rel" were resolved against the working
    // folder, out/rel.json would exist afterwards. The old working folder is restored before that
    // check.
    fs::current_path(out);
    EXPECT_EQ(save("rel", "r"), "err " + hl::json::quote(kMissing));
    fs::current_path(here);
    EXPECT_FALSE(fs::exists(out / "rel.json"));
}

TEST_F(Backup, ReplacesAnExistingFileWholly) {
    const fs::path target = root / "b.json";
    write_file(target, std::string(100000, 'x'));
    // The uncommon mode 0640 shows that replacing keeps the existing file's permissions.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(save(target.string(), "short"), ok(target));
    EXPECT_EQ(read_file(target), "short");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(root), 5u);  // data, config, home, tmp and the backup: no temporary left behind

    // A new file gets the permissions the umask leaves.
    const mode_t before = ::umask(027);
    EXPECT_EQ(save((root / "fresh.json").string(), "new"), ok(root / "fresh.json"));
    ::umask(before);
    EXPECT_EQ(fs::status(root / "fresh.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::remove(root / "fresh.json");

    // A link is written through; the link stays a link.
    const fs::path link = root / "link.json";
    fs::create_symlink(target, link);
    // The answer names the link path as given, not the file it resolves to.
    EXPECT_EQ(save(link.string(), "via link"), ok(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target), "via link");

    // 16 MiB of one byte checks that a large text is written in full; comparing sizes avoids
    // reading it back.
    const std::string big(16 << 20, '\x7f');
    EXPECT_EQ(save(target.string(), big), ok(target));
    EXPECT_EQ(fs::file_size(target), big.size());
}

TEST_F(Backup, FailureTexts) {
    // Each blank name, including a lone ideographic space, is treated the same as a missing name.
    for (const char* blank : {"", "   ", "\t\n", "\u3000"})
        EXPECT_EQ(save(blank, "{}"), "err " + hl::json::quote(kMissing)) << blank;
    EXPECT_EQ(call("export_backup_json", R"({"args":{"json":"{}"}})"), "err " + hl::json::quote(kMissing));
    EXPECT_EQ(call("export_backup_json", R"({"args":{"json":"{}","fileName":null}})"),
              "err " + hl::json::quote(kMissing));
    // A missing json field and two name keys at once give fixed texts. "path" next to "fileName"
    // is reported as a duplicate of fileName.
    EXPECT_EQ(call("export_backup_json", R"({"args":{"fileName":"/x"}})"),
              "err \"invalid args `args` for command `export_backup_json`: missing field `json`\"");
    EXPECT_EQ(call("export_backup_json", R"({"args":{"fileName":"/x","path":"/y","json":""}})"),
              "err \"invalid args `args` for command `export_backup_json`: duplicate field `fileName`\"");

    write_file(root / "plain", "x");
    // A regular file where a folder is needed gives "File exists" when it is the immediate parent.
    // Further up it gives "Not a directory" instead.
    EXPECT_EQ(save((root / "plain/b.json").string(), "{}"), "err \"cannot create output directory: File exists\"");
    EXPECT_EQ(save((root / "plain/sub/b.json").string(), "{}"),
              "err \"cannot create output directory: Not a directory\"");
    fs::create_directories(root / "dir.json");
    // A folder with a .json name is refused at write time and left standing.
    EXPECT_EQ(save((root / "dir.json").string(), "{}"), "err \"backup write failed: Is a directory\"");
    EXPECT_TRUE(fs::is_directory(root / "dir.json"));
    // A device is neither written nor replaced.
    fs::create_symlink("/dev/full", root / "full.json");
    EXPECT_EQ(save((root / "full.json").string(), "{}"), "err \"backup write failed: Not a regular file\"");
    // The device itself must still be a character device afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    // A NUL in the name would cut it short onto another file or folder: refused, nothing made.
    const std::string nul = R"(\u0000)";
    const std::string at = hl::json::quote((root / "nul").string());
    const std::string head = R"({"args":{"json":"x","fileName":)" + at.substr(0, at.size() - 1);
    // A NUL in the file part fails while writing, and a NUL in the folder part fails while making
    // folders. The two checks below show the name was never cut short at the NUL.
    EXPECT_EQ(call("export_backup_json", head + ".json" + nul + ".txt\"}}"),
              "err \"backup write failed: file name contained an unexpected NUL byte\"");
    EXPECT_EQ(call("export_backup_json", head + nul + "/../x\"}}"),
              "err \"cannot create output directory: file name contained an unexpected NUL byte\"");
    EXPECT_FALSE(fs::exists(root / "nul.json"));
    EXPECT_FALSE(fs::exists(root / "nul"));
}

TEST_F(Backup, FailedWriteKeepsThePreviousFile) {
    const fs::path target = root / "b.json";
    write_file(target, "previous backup");
    // The system refuses files over one block: the write fails halfway.
    const std::string payload = R"({"args":{"fileName":)" + hl::json::quote(target.string()) + R"(,"json":)" +
                                hl::json::quote(std::string(100000, 'n')) + "}}";
    // The shell prefix ignores SIGXFSZ and caps file size at one block, so writing past the cap
    // fails with "File too large" instead of killing the process.
    auto run = invoke("export_backup_json", payload, false, "trap '' XFSZ; ulimit -f 1; ");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "\"backup write failed: File too large\"");
    EXPECT_EQ(read_file(target), "previous backup");
    EXPECT_EQ(entries(root), 7u);  // data, config, home, tmp, the backup, the payload and the answer
}

TEST_F(Backup, ReadOnlyPlaces) {
    // Run as another account (or, without root, as ourselves) that may read but not write here.
    const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
    // root must stay writable for the setup below. After it, ro is readable and searchable by
    // everyone but writable by no one.
    fs::permissions(root, rx | fs::perms::owner_write);
    const fs::path ro = root / "ro";
    write_file(ro / "old.json", "old");
    // old.json is read-only to everyone, and open.json is writable by everyone.
    fs::permissions(ro / "old.json", fs::perms::owner_read | fs::perms::others_read);
    write_file(ro / "open.json", "open");
    fs::permissions(ro / "open.json", fs::perms::all);
    fs::permissions(ro, rx);
    auto request = [](const fs::path& p) {
        return R"({"args":{"fileName":)" + hl::json::quote(p.string()) + R"(,"json":"new"}})";
    };

    // Making a new file, replacing a read-only one and making a subfolder in ro each fail with
    // "Permission denied", and old.json keeps its text.
    auto run = invoke("export_backup_json", request(ro / "new.json"), true);
    EXPECT_EQ(run.out, "\"backup write failed: Permission denied\"");
    EXPECT_FALSE(fs::exists(ro / "new.json"));
    run = invoke("export_backup_json", request(ro / "old.json"), true);
    EXPECT_EQ(run.out, "\"backup write failed: Permission denied\"");
    EXPECT_EQ(read_file(ro / "old.json"), "old");
    run = invoke("export_backup_json", request(ro / "sub/x.json"), true);
    EXPECT_EQ(run.out, "\"cannot create output directory: Permission denied\"");
    // A file it may write, in a folder it may not: written in place.
    run = invoke("export_backup_json", request(ro / "open.json"), true);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(read_file(ro / "open.json"), "new");
}

TEST_F(Backup, PathThatIsNotUtf8) {
    // The name ends in a lone 0xE9 byte, which is not valid UTF-8, so it cannot pass through a
    // JSON request. The direct call shows it is still written, and the answer is the name plus
    // ".json" byte for byte.
    const std::string name = (root / "caf\xe9").string();
    auto r = hl::backup::export_backup_json({name, "{}"});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), name + ".json");
    EXPECT_EQ(read_file(name + ".json"), "{}");
}

}  // namespace
