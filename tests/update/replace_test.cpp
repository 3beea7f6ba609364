#include "update_fixture.hpp"

namespace {

using namespace update_test;

TEST_F(Update, BareExecutableInstalled) {
    // The tag has no "v"; the signature is listed before its asset and is never taken for it.
    std::string list = "{\"tag_name\":\"1.0.44\",\"created_at\":\"x\",\"assets\":["
                       "{\"name\":\"" + asset_name(".sig") + "\",\"url\":\"" + host_.base() + "/sig\"},"
                       "{\"name\":\"hearthlog-1.0.44-other-target\",\"url\":\"" + host_.base() + "/other\"},"
                       "{\"name\":\"" + asset_name() + "\",\"url\":\"" + host_.base() + "/bin\"}]}";
    host_.set(kListingPath, {200, list});
    host_.set("/bin", {200, kNewBuild});
    host_.set("/sig", {200, sign("1.0.44", asset_name(), kNewBuild, sk_)});
    EXPECT_EQ(run(config()), "업데이트 완료: 버전 1.0.44");
    expect_installed("bare");
    auto reqs = host_.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, kListingPath);
    EXPECT_EQ(reqs[1].path, "/bin");
    EXPECT_EQ(reqs[1].accept, "application/octet-stream");
    EXPECT_EQ(reqs[2].path, "/sig");
    EXPECT_NE(out_.str().find("[Y/n]"), std::string::npos);
}

TEST_F(Update, ReplacementKeepsTheExecutableWhenItCannotFinish) {
    // A folder in the leftover's place: the old executable cannot be kept, so nothing is replaced.
    fs::create_directories(sandbox_ / "app" / "hearthlog.exe.old" / "inside");
    publish("v1.0.44", {{asset_name(), kNewBuild}});
    std::string got = run(config());
    EXPECT_EQ(got.rfind("ERR:업데이트 실행 오류: IoError: ", 0), 0u) << got;
    EXPECT_EQ(read_file(exe()), kOldBuild);
    EXPECT_EQ(listing(sandbox_ / "app"),
              (std::vector<std::string>{"hearthlog", "hearthlog.exe.old", "hearthlog.exe.old/inside"}));
    EXPECT_TRUE(listing(sandbox_ / "tmp").empty());
}

}  // namespace
