/*
 * Tests that a release is installed only when its hearthlog is a 64-bit ELF executable for the
 * machine the tests run on. Each case is kNewBuild with a few header bytes patched, or the build
 * cut short, or other bytes entirely. Every case is published both as a bare asset and inside a
 * zip, and the refusal must start with the fixed prefix and the case's reason. A last case shows
 * that bytes after the last segment are accepted and installed as they are.
 */
#include "update_fixture.hpp"

namespace {

using namespace update_test;

// Only a program this build could run replaces it, bare or from a zip archive.
TEST_F(Update, OnlyAProgramForThisPlatformIsInstalled) {
    // Overwrites bytes.size() bytes of the new build starting at offset at, keeping its length.
    auto patched = [](size_t at, std::string bytes) {
        std::string b = kNewBuild;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // A two-byte ELF field in little-endian order, e.g. 62 becomes the bytes 0x3E, 0x00.
    auto half = [](unsigned v) { return std::string{char(v & 0xff), char(v >> 8)}; };  // little-endian
    // Reads the ELF machine field at offsets 18 and 19 of the build, so the test follows whichever
    // machine it was built for.
    const unsigned native = static_cast<unsigned char>(kNewBuild[18]) | static_cast<unsigned char>(kNewBuild[19]) << 8;
    const unsigned other = native == 62 ? 183 : 62;  // x86-64 or AArch64
    // Patched offsets follow the 64-bit ELF header: 4 class, 5 byte order, 16 type, 24 entry
    // point, 56 program header count.
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"a link's text", "/bin/sh", "no ELF header (7 bytes)"},
        {"a script", kOldBuild, "no ELF header (25 bytes)"},
        {"nothing", "", "no ELF header (0 bytes)"},
        {"32-bit", patched(4, "\x01"), "not a 64-bit ELF file"},
        {"big-endian", patched(5, "\x02"), "ELF byte order or version of another platform"},
        {"another machine", patched(18, half(other)), "built for another machine (ELF machine " + std::to_string(other) + ")"},
        {"an object file", patched(16, half(1)), "not an executable (ELF type 1)"},
        {"a core dump", patched(16, half(4)), "not an executable (ELF type 4)"},
        {"no entry point", patched(24, std::string(8, '\0')), "no entry point"},
        {"no program headers", patched(56, half(0)), "program headers missing or outside the file"},
        {"cut after its header", kNewBuild.substr(0, 100), "program headers missing or outside the file"},
        {"cut short", kNewBuild.substr(0, 1024), "cut short: a segment ends at byte "},
    };
    for (const auto& c : cases) {
        for (bool zipped : {false, true}) {
            reset();
            const std::string name = asset_name(zipped ? ".zip" : "");
            publish("v1.0.44", {{name, zipped ? make_zip(sandbox_, {{"hearthlog", c.bytes}}) : c.bytes}});
            const std::string got = run(config());
            const std::string starts = "ERR:업데이트 실행 오류: ReleaseError: `hearthlog` in `" + name +
                                       "` is not an executable for this platform: " + c.why;
            EXPECT_EQ(got.rfind(starts, 0), 0u) << c.what << "\n" << got;
            expect_untouched(c.what);
        }
    }
    // Bytes after the last segment (debugging sections, a signature) are no reason to refuse.
    reset();
    // 4096 zero bytes are appended; the installed file must then match byte for byte, padding
    // included.
    const std::string padded = kNewBuild + std::string(4096, '\0');
    publish("v1.0.44", {{asset_name(), padded}});
    EXPECT_EQ(run(config()), "업데이트 완료: 버전 1.0.44");
    EXPECT_EQ(read_file(exe()), padded);
}

}  // namespace
