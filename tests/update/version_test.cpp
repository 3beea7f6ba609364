/*
 * Checks `compare_versions` against semantic-version precedence: prerelease before release,
 * numeric prerelease parts compared as numbers, and build metadata ignored. It also checks that
 * malformed versions yield a SemVerError instead of an order.
 */
#include "update_fixture.hpp"

namespace {

using namespace update_test;

TEST(UpdateVersions, SemanticPrecedence) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.43",     "1.0.44-rc.1",
                               "1.0.44",       "1.2.0",         "1.10.0",           "2.0.0",      "18446744073709551616.0.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(hl::update::compare_versions(ascending[i], ascending[i + 1]).value(), 0) << ascending[i];
        EXPECT_GT(hl::update::compare_versions(ascending[i + 1], ascending[i]).value(), 0) << ascending[i];
    }
    EXPECT_EQ(hl::update::compare_versions("1.0.43+build.7", "1.0.43").value(), 0);
    // Rejected forms include missing or extra parts, leading zeros, an empty prerelease or build,
    // a "v" prefix, and a leading space.
    for (const char* bad : {"", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.x", "v1.0.0", "1.0.0+", " 1.0.0"}) {
        auto order = hl::update::compare_versions(bad, "1.0.0");
        ASSERT_FALSE(order.ok()) << bad;
        EXPECT_EQ(order.error().rfind("SemVerError: invalid semantic version `", 0), 0u) << bad;
    }
}

}  // namespace
