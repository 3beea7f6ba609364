/*
 * Tests that the updater installs the program from a zip release, and refuses tar archives and zip
 * archives that are hostile or lack a usable hearthlog entry. Each case starts from reset(),
 * publishes one release asset v1.0.44, runs the update with the fixture's config and compares the
 * answer text. Refusals then go through the fixture's expect_untouched check.
 */
#include "update_fixture.hpp"

namespace {

using namespace update_test;

TEST_F(Update, ZipEntryInstalledAndOldLeftoverReplaced) {
    // README.txt sits beside the program entry and the install still succeeds, so extra entries in
    // the archive cause no refusal.
    std::string zip = make_zip(sandbox_, {{"README.txt", "read me"}, {"hearthlog", kNewBuild}});
    // A file already lies at the leftover path before the run; the update must still succeed with
    // it there.
    write_bytes(hl::startup::leftover_path(exe()), "leftover of an earlier update");
    publish("v1.0.44", {{asset_name(".zip"), zip}});
    EXPECT_EQ(run(config()), "업데이트 완료: 버전 1.0.44");
    expect_installed("zip");
}

TEST_F(Update, TarRefused) {
    // The bare asset_name() holding tar bytes is refused with the same text, so the refusal does
    // not rest only on the file's suffix.
    for (const auto& name : {asset_name(".tar.gz"), asset_name(".tar"), asset_name(".tgz"), asset_name()}) {
        reset();
        publish("v1.0.44", {{name, tar_bytes()}});
        std::string got = run(config());
        EXPECT_EQ(got, "ERR:업데이트 실행 오류: ArchiveError: tar archives are not supported: `" + name + "`");
        expect_untouched(name);
    }
}

TEST_F(Update, HostileArchives) {
    // The third field of an entry is a Unix mode with the standard file-type bits: 0120000 link,
    // 0040000 folder, 0010000 pipe, 0100000 regular file.
    struct Case {
        std::vector<ZipEntry> entries;
        std::string starts;
    } cases[] = {
        {{{"../hearthlog", kNewBuild}}, "ZipError: entry escapes the archive's folder: `../hearthlog`"},
        {{{"hearthlog", kNewBuild}, {"a/../../evil", "evil"}}, "ZipError: entry escapes"},
        {{{"/tmp/evil", "evil"}, {"hearthlog", kNewBuild}}, "ZipError: entry escapes"},
        {{{"bin/hearthlog", kNewBuild}}, "ZipError: no entry named `hearthlog` in the archive"},
        {{{"README.txt", "only a read-me"}}, "ZipError: no entry named"},
        // Signed all the same: a link would be installed as the text of its target.
        {{{"hearthlog", "/bin/sh", 0120777}}, "ZipError: entry `hearthlog` is not a regular file but a symbolic link"},
        {{{"hearthlog", kNewBuild, 0120755}}, "ZipError: entry `hearthlog` is not a regular file but a symbolic link"},
        {{{"hearthlog", "", 0040755}}, "ZipError: entry `hearthlog` is not a regular file but a folder"},
        {{{"hearthlog", kNewBuild, 0010644}}, "ZipError: entry `hearthlog` is not a regular file but a pipe"},
        {{{"hearthlog", kOldBuild, 0100755}},
         "ReleaseError: `hearthlog` in `" + asset_name(".zip") +
             "` is not an executable for this platform: no ELF header (25 bytes)"},
    };
    for (const auto& c : cases) {
        reset();
        publish("v1.0.44", {{asset_name(".zip"), make_zip(sandbox_, c.entries)}});
        std::string got = run(config());
        // rfind(x, 0) == 0 is a starts-with test, so each case fixes only the start of the
        // message.
        EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: " + c.starts, 0), 0u) << got;
        expect_untouched(got);
    }
    // A file named .zip that is no archive.
    reset();
    // Bytes that are no zip under a .zip name must fail in the zip reader, not be installed as a
    // bare program.
    publish("v1.0.44", {{asset_name(".zip"), "not a zip at all"}});
    std::string got = run(config());
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: ZipError: ", 0), 0u) << got;
    expect_untouched(got);
}

}  // namespace
