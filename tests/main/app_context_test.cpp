/*
 * Checks the built-in application context that default_app_context returns: identity, parsed
 * version, main window, build paths, package fields, the embedded asset table and the default
 * icon. It also checks the version parser and the permission table's decisions. Each test builds
 * its own context or table, so the tests share no state.
 */
#include "main/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using hl::config::Decision;

TEST(AppContext, BuiltInIdentityWindowAndPackage) {
    // value() throws if the context could not be built, so a failure in building the defaults
    // stops the test here rather than at a later field check.
    auto ctx = hl::default_app_context().value();
    EXPECT_EQ(ctx.identity.product_name, "hearthlog");
    EXPECT_EQ(ctx.identity.identifier, "co.hearthlog.app");
    EXPECT_EQ(ctx.identity.version.major, 1u);
    EXPECT_EQ(ctx.identity.version.minor, 0u);
    EXPECT_EQ(ctx.identity.version.patch, 43u);

    EXPECT_EQ(ctx.window.label, "main");
    EXPECT_EQ(ctx.window.url, "index.html");
    EXPECT_EQ(ctx.window.title, "hearthlog");
    EXPECT_EQ(ctx.window.width, 460.0);
    EXPECT_EQ(ctx.window.height, 680.0);
    // Of the window flags checked here, centered is the only one expected off.
    EXPECT_TRUE(ctx.window.resizable && ctx.window.decorations && ctx.window.visible);
    EXPECT_FALSE(ctx.window.centered);
    EXPECT_TRUE(ctx.window.drop_to_page);

    EXPECT_EQ(ctx.build.dev_url, "http://localhost:1420/");
    EXPECT_EQ(ctx.build.frontend_dir, "../dist");
    EXPECT_EQ(ctx.package.name, "hearthlog");
    EXPECT_EQ(ctx.package.authors, std::vector<std::string>{"you"});
    EXPECT_EQ(ctx.package.description, "hearthlog - 한 줄 기록 → 케이스 타임라인");

    // ASSERT stops the test before the any_of below dereferences a null table.
    ASSERT_NE(ctx.assets, nullptr);
    // The asset table must hold an entry for /index.html, with its leading slash, which is the
    // form of path that lookup_asset matches requests against.
    EXPECT_TRUE(std::any_of(ctx.assets->begin(), ctx.assets->end(),
                            [](const hl::EmbeddedAsset& a) { return a.path == "/index.html"; }));
}

TEST(AppContext, VersionParsing) {
    auto v = hl::config::parse_version("12.0.7").value();
    EXPECT_EQ(v.major, 12u);
    EXPECT_EQ(v.patch, 7u);
    // Every rejected form gives the same error text. The forms are an empty string, too few or too
    // many parts, an empty part, a leading zero as in 01, a non-digit part, a prefix letter and a
    // minus sign.
    for (const char* bad : {"", "1", "1.0", "1.0.", "1..0", "01.0.0", "1.0.43.0", "1.0.x", "v1.0.0", "1.0.-1"})
        EXPECT_EQ(hl::config::parse_version(bad).error(), "bad version") << bad;
}

TEST(PermissionTable, DecidesTheShellsOwnCommands) {
    auto table = hl::default_permission_table();
    struct Case {
        const char* key;
        const char* window;
        Decision expected;
    } cases[] = {
        {"dialog|save", "main", Decision::Allowed},
        {"dialog|message", "main", Decision::Allowed},
        {"dialog|confirm", "main", Decision::Allowed},
        {"drop|files", "main", Decision::Allowed},
        {"dialog|open", "main", Decision::Refused},
        {"dialog|ask", "main", Decision::Refused},
        {"window|close", "main", Decision::Refused},
        {"window|set_size", "main", Decision::Refused},
        {"window|set_title", "main", Decision::Refused},
        {"window|set_position", "main", Decision::Refused},
        {"window|hide", "main", Decision::Refused},
        {"window|create", "main", Decision::Refused},
        // bound to the window main
        {"dialog|save", "other", Decision::Refused},
        // not the shell's: handed on to the program's commands
        {"engine_rank", "main", Decision::Unknown},
        {"Dialog|save", "main", Decision::Unknown},
        {"dialog|save ", "main", Decision::Unknown},
        {"", "main", Decision::Unknown},
    };
    // decide matches the key exactly. A different case, a trailing space or an empty key gives
    // Unknown, meaning the key is not one of the shell's own, while a granted key asked for from a
    // window other than main gives Refused.
    for (const auto& c : cases)
        EXPECT_EQ(table.decide(c.key, c.window), c.expected) << c.key << " " << c.window;
}

TEST(AppContext, DefaultIconIs32SquareRgba) {
    auto ctx = hl::default_app_context().value();
    const auto& icon = ctx.default_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    // 32 by 32 pixels at 4 bytes each is 32*32*4 = 4096 bytes, so the rows are packed with no
    // padding between them.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    auto px = [&](unsigned x, unsigned y) {
        // Pixel (x, y) starts at byte (y*32 + x)*4; for (11, 16) that is (16*32 + 11)*4 = 2092.
        const unsigned char* p = &icon.rgba[(y * 32 + x) * 4];
        // The pixel's four bytes are packed high byte first in R, G, B, A order, so each expected
        // value below reads as RGBA hex with alpha last.
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
    };
    EXPECT_EQ(px(0, 0), 0xF6F7FBFFu);    // ground
    EXPECT_EQ(px(31, 31), 0xF6F7FBFFu);
    EXPECT_EQ(px(16, 2), 0xFFEBF3FFu);   // ring
    EXPECT_EQ(px(16, 6), 0xFFFFFFFFu);   // disc, above the letter
    EXPECT_EQ(px(11, 16), 0x111725FFu);  // the letter's stem
}
