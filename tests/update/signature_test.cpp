/*
 * Checks that an asset installs only if its detached signature verifies against the configured
 * publisher key. The signed text names the version and the asset name, so a correct signature over
 * the wrong text is refused. Each case publishes one asset with a chosen kind of signature and
 * runs one check. It then expects an error prefix and an untouched sandbox. One case rebuilds the
 * signature with the openssl command line, following the README's steps. Another swaps in the key
 * built into the program.
 */
#include "update_fixture.hpp"

namespace {

using namespace update_test;

// Each signature fault runs once with a bare executable asset and once with a zip, giving ten runs
// in all.
TEST_F(Update, MissingOrBadSignatureReplacesNothing) {
    struct Case {
        AssetSpec::Sig sig;
        const char* starts;
    } cases[] = {
        {AssetSpec::unsigned_, "SignatureError: release has no signature"},
        {AssetSpec::wrong_bytes, "SignatureError: signature of"},
        {AssetSpec::wrong_key, "SignatureError: signature of"},
        {AssetSpec::not_base64, "SignatureError: "},
        {AssetSpec::sig_404, "NetworkError: Download request failed with status: 404"},
    };
    for (const auto& c : cases) {
        for (bool zipped : {false, true}) {
            reset();
            // The zipped form holds a single entry named `hearthlog`, and its asset name gets a
            // ".zip" suffix.
            std::string bytes = zipped ? make_zip(sandbox_, {{"hearthlog", kNewBuild}}) : kNewBuild;
            publish("v1.0.44", {{asset_name(zipped ? ".zip" : ""), bytes, c.sig}});
            std::string got = run(config());
            // A missing signature file (404) is expected as a network error rather than a
            // signature error, because the download itself fails.
            EXPECT_EQ(got.rfind(std::string("ERR:업데이트 실행 오류: ") + c.starts, 0), 0u) << got;
            expect_untouched(got);
        }
    }
}

// The signature names the version and the asset: a build signed for another
// release or under another name is not installed, whatever the tag says.
TEST_F(Update, SignatureBindsTheVersionAndTheAssetName) {
    // The older build and its name make a consistent release for 1.0.40. Only the tag above it
    // differs, so a signature that does not name the version would pass.
    const std::string older = "hearthlog-1.0.40-" + std::string(kTarget);
    const std::string older_build = "#!/bin/sh\necho an older build\n";
    struct Case {
        const char* what;
        std::string tag;
        AssetSpec asset;
    } cases[] = {
        {"an older build's bytes-only signature under a newer tag", "v9.9.9",
         {older, older_build, AssetSpec::bytes_only}},
        {"an older build signed for its own version under a newer tag", "v9.9.9",
         {older, older_build, AssetSpec::signed_ok, "1.0.40"}},
        {"signed for a newer version than the tag", "v1.0.44", {asset_name(), kNewBuild, AssetSpec::signed_ok, "1.0.45"}},
        {"signed with the tag's v", "v1.0.44", {asset_name(), kNewBuild, AssetSpec::signed_ok, "v1.0.44"}},
        {"signed under another name", "v1.0.44",
         {asset_name(), kNewBuild, AssetSpec::signed_ok, "", asset_name(".zip")}},
    };
    // The expected message takes the version from the tag, not from the signature. The "v" is
    // dropped: "v9.9.9" becomes "9.9.9", and every tag here starts with "v".
    for (const auto& c : cases) {
        reset();
        publish(c.tag, {c.asset});
        std::string got = run(config());
        const std::string version = c.tag.substr(1);
        EXPECT_EQ(got, "ERR:업데이트 실행 오류: SignatureError: signature of `" + c.asset.name + "` for version " +
                           version + " does not verify against the publisher key")
            << c.what;
        expect_untouched(c.what);
    }
}

// The publishers' steps in the README, with openssl, make a release that installs.
TEST_F(Update, ReleaseSignedAsTheReadmeTells) {
    // `std::system` returns nonzero when the shell cannot run `openssl`. The test is then skipped,
    // not failed.
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    const fs::path dir = sandbox_ / "publish";
    fs::create_directories(dir);
    const std::string asset = asset_name(".zip");
    write_bytes(dir / asset, make_zip(sandbox_, {{"hearthlog", kNewBuild}}));
    // The public key is the last 32 bytes of the DER-encoded Ed25519 public key, in base64. The
    // `printf` line builds the same four-line text as `release_text`. `-rawin` signs that text
    // directly, and `base64 -w0` keeps the signature on one line.
    const std::string script =
        "cd '" + dir.string() + "' && ASSET=" + asset + " VERSION=1.0.44 && "
        "openssl genpkey -algorithm ed25519 -out release-key.pem 2>/dev/null && "
        "openssl pkey -in release-key.pem -pubout -outform DER | tail -c 32 | base64 > public-key.txt && "
        "printf 'hearthlog release signature v1\\nversion: %s\\nasset: %s\\nsha256: %s\\n' "
        "\"$VERSION\" \"$ASSET\" \"$(sha256sum \"$ASSET\" | cut -d' ' -f1)\" > \"$ASSET.signed\" && "
        "openssl pkeyutl -sign -inkey release-key.pem -rawin -in \"$ASSET.signed\" | base64 -w0 > \"$ASSET.sig\"";
    ASSERT_EQ(std::system(script.c_str()), 0) << script;

    // The asset and its `.sig` are served from fixed paths. The listing below names both, giving
    // the signature the asset's name plus ".sig".
    host_.set("/a", {200, read_file(dir / asset)});
    host_.set("/s", {200, read_file(dir / (asset + ".sig"))});
    host_.set(kListingPath, {200, "{\"tag_name\":\"v1.0.44\",\"created_at\":\"x\",\"assets\":["
                                  "{\"name\":\"" + asset + "\",\"url\":\"" + host_.base() + "/a\"},"
                                  "{\"name\":\"" + asset + ".sig\",\"url\":\"" + host_.base() + "/s\"}]}"});
    auto c = config();
    // The key file ends with the newline that `base64` writes. Installation is still expected to
    // succeed, so surrounding whitespace in the key is tolerated.
    c.public_key = read_file(dir / "public-key.txt");
    // The publishing folder is removed before the run, so that only the served copies of the
    // asset, signature and key remain.
    fs::remove_all(dir);
    EXPECT_EQ(run(c), "업데이트 완료: 버전 1.0.44");
    expect_installed("signed with openssl");
}

// `publish` always signs with the fixture's fresh `sk_`. With the built-in key in place, the
// signature is expected not to verify.
TEST_F(Update, PublisherKeyFromTheBuildIsInForce) {
    // A release signed with the test key does not verify against the built-in key.
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    auto c = config();
    c.public_key = std::string(hl::update::publisher_public_key());
    std::string got = run(c);
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: SignatureError: signature of", 0), 0u) << got;
    expect_untouched("built-in key");
}

}  // namespace
