/*
 * Checks how the updater answers release listings it cannot use. Each case serves a listing from
 * the local host, runs one check, and expects an error whose text starts with a given prefix. It
 * also expects that nothing was installed or left behind. The cases cover an asset for another
 * target, broken or oversized JSON, fields that are missing or of the wrong type, a tag that is
 * not a semantic version, asset names with path parts, and download URLs that are not https.
 */
#include "update_fixture.hpp"

namespace {

using namespace update_test;

TEST_F(Update, NoAssetForTarget) {
    // Only a macOS ARM zip is listed, so no asset name carries this platform's `kTarget` and the
    // updater stops before any download.
    publish("v1.0.44", {{"hearthlog-1.0.44-aarch64-apple-darwin.zip", kNewBuild}});
    EXPECT_EQ(run(config()), "ERR:업데이트 실행 오류: ReleaseError: No asset found for target: `" +
                                 std::string(kTarget) + "`");
    expect_untouched("no asset");
}

TEST_F(Update, HostileListings) {
    const std::string b = host_.base();
    // Wraps a valid tag and `created_at` around the given assets, so only the asset list varies in
    // the cases that use it.
    auto release = [](const std::string& assets) {
        return "{\"tag_name\":\"v1.0.44\",\"created_at\":\"x\",\"assets\":" + assets + "}";
    };
    // `starts` is a prefix of the expected error text. Fields of the wrong type (a numeric
    // `tag_name`, an array `created_at`, a null `url`) are expected to count as missing. The
    // 200000 open brackets and the 5 MiB (5u << 20 = 5242880) of spaces test nesting depth and
    // response size.
    struct Case {
        std::string listing;
        std::string starts;
    } cases[] = {
        {"{\"tag_name\":", "JsonError: "},
        {"not json", "JsonError: "},
        {std::string(200000, '['), "JsonError: "},
        {"[]", "ReleaseError: Release missing `tag_name`"},
        {"\"v1.0.44\"", "ReleaseError: Release missing `tag_name`"},
        {"{\"tag_name\":10044,\"created_at\":\"x\",\"assets\":[]}", "ReleaseError: Release missing `tag_name`"},
        {"{\"tag_name\":\"v1.0.44\",\"assets\":[]}", "ReleaseError: Release missing `created_at`"},
        {"{\"tag_name\":\"v1.0.44\",\"created_at\":[],\"assets\":[]}", "ReleaseError: Release missing `created_at`"},
        {"{\"tag_name\":\"v1.0.44\",\"created_at\":\"x\"}", "ReleaseError: Release missing `assets`"},
        {release("{}"), "ReleaseError: Release missing `assets`"},
        {release("[1]"), "ReleaseError: Asset missing `name`"},
        {release("[{\"name\":7,\"url\":\"" + b + "/x\"}]"), "ReleaseError: Asset missing `name`"},
        {release("[{\"name\":\"a\"}]"), "ReleaseError: Asset missing `url`"},
        {release("[{\"name\":\"a\",\"url\":null}]"), "ReleaseError: Asset missing `url`"},
        {"{\"tag_name\":\"v1.0.x\",\"created_at\":\"x\",\"assets\":[]}", "SemVerError: "},
        {"{\"tag_name\":\"\",\"created_at\":\"x\",\"assets\":[]}", "SemVerError: "},
        {release("[{\"name\":\"../../" + std::string(kTarget) + "\",\"url\":\"" + b + "/x\"}]"),
         "ReleaseError: Asset name is not a plain file name: `../../"},
        {release("[{\"name\":\"..\\\\" + std::string(kTarget) + "\",\"url\":\"" + b + "/x\"}]"),
         "ReleaseError: Asset name is not a plain file name: "},
        {release("[{\"name\":\"" + std::string(kTarget) + "\",\"url\":\"http://example.com/x\"}]"),
         "HttpError: refused address (https required): http://example.com/x"},
        {release("[{\"name\":\"" + std::string(kTarget) + "\",\"url\":\"file:///etc/passwd\"}]"),
         "HttpError: refused address (https required): file:///etc/passwd"},
        {std::string(5u << 20, ' '), "HttpError: response larger than"},
    };
    // Each case starts from a fresh executable, an empty temp folder and a cleared host, so an
    // earlier case cannot leave state behind.
    for (const auto& c : cases) {
        reset();
        host_.set(kListingPath, {200, c.listing});
        std::string got = run(config());
        // `rfind(prefix, 0) == 0` is a starts-with check. On failure only the first 300 characters
        // are printed, because some listings are very large.
        EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: " + c.starts, 0), 0u) << got.substr(0, 300);
        // The label is cut to 80 characters so that the 200000-byte and 5 MiB listings do not
        // flood the failure message.
        expect_untouched(c.listing.substr(0, 80));
    }
}

}  // namespace
