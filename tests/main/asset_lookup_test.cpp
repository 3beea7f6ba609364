/*
 * Drives lookup_asset over a small fixed table to pin down how a request path is matched to an
 * embedded asset, which content type comes back, and how unmatched paths fall back to the page.
 */
#include "main/asset_lookup.hpp"

#include <gtest/gtest.h>

namespace {

// Each entry's bytes are a short tag, so every case can tell which entry was served.
const std::vector<hl::EmbeddedAsset> kTable{
    {"/assets/index-abc.js", "js"},
    {"/docs/index.html", "docs"},
    {"/index.html", "page"},
    {"/legal.html", "legal"},
};

TEST(AssetLookup, RulesAndContentTypes) {
    struct Case {
        const char* request;
        const char* bytes;
        const char* type;
    } cases[] = {
        {"/", "page", "text/html"},
        {"", "page", "text/html"},
        {"/index.html", "page", "text/html"},
        {"/assets/index-abc.js", "js", "text/javascript"},
        {"/legal", "legal", "text/html"},
        {"/docs", "docs", "text/html"},
        {"/never-embedded.png", "page", "text/html"},
        {"/assets/INDEX-abc.js", "page", "text/html"},
    };
    // The root, the empty request, an unknown file and a wrong-case path all get /index.html as
    // text/html. A path without an extension matches its .html entry, and /docs matches
    // /docs/index.html.
    for (const auto& c : cases) {
        auto a = hl::lookup_asset(kTable, c.request);
        EXPECT_EQ(a.bytes, c.bytes) << c.request;
        EXPECT_EQ(a.content_type, c.type) << c.request;
    }
    EXPECT_EQ(hl::content_type_for("/a.css"), "text/css");
    EXPECT_EQ(hl::content_type_for("/a.json"), "application/json");
    EXPECT_EQ(hl::content_type_for("/a.png"), "image/png");
    // With an empty table there is no page to fall back to, so the result has no bytes instead of
    // failing.
    EXPECT_TRUE(hl::lookup_asset({}, "/").bytes.empty());
}

}  // namespace
