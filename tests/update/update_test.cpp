/*
 * Checks the updater's top-level behaviour. A release not newer than 1.0.43 is reported as up to
 * date after fetching only the listing. A newer release installs or aborts depending on the
 * confirmation answer. Bad settings fail before any request. The program's own settings point at
 * an https host and this platform's target. A separate test runs the `hearthlog-invoke` program
 * through a dead proxy and checks that only the JSON answer reaches standard output. Another
 * checks that dispatching the command ignores its payload.
 */
#include "update_fixture.hpp"

namespace {

using namespace update_test;

TEST_F(Update, EqualOrOlderReleaseIsUpToDate) {
    // Covers equal, older, a prerelease and build metadata of the current version, and a tag
    // without "v". None of these is newer than 1.0.43.
    for (const char* tag : {"v1.0.43", "v1.0.42", "1.0.43", "v1.0.43-rc.1", "v1.0.43+rebuild", "v0.9.99"}) {
        reset();
        publish(tag, {{asset_name(), kNewBuild}});
        EXPECT_EQ(run(config()), "최신 버전입니다.") << tag;
        expect_untouched(tag);
        EXPECT_EQ(host_.requests().size(), 1u) << tag;  // the listing only
    }
}

// Empty input (end of file) and a bare newline count as yes. Spaces, U+3000 and no-break spaces
// around the answer are trimmed. Only "y" or "Y" otherwise installs, so "yes" aborts.
TEST_F(Update, ConfirmationAnswers) {
    struct Case {
        const char* answer;
        bool installs;
    } cases[] = {{"", true},          {"y\n", true},     {"  Y \n", true},
                 {"\n", true},        {"\u3000\n", true}, {"\u3000y\u00a0\r\n", true},
                 {"n\n", false},      {"no\n", false},   {"yes\n", false},
                 {"nope", false}};
    for (const auto& c : cases) {
        reset();
        publish("v1.0.44", {{asset_name(), kNewBuild}});
        std::string got = run(config(c.answer));
        if (c.installs) {
            EXPECT_EQ(got, "업데이트 완료: 버전 1.0.44") << c.answer;
            expect_installed(c.answer);
        } else {
            EXPECT_EQ(got, "ERR:업데이트 실행 오류: UpdateError: Update aborted") << c.answer;
            expect_untouched(c.answer);
            // An abort happens after the listing but before any asset download.
            EXPECT_EQ(host_.requests().size(), 1u) << c.answer;  // nothing downloaded
        }
    }
}

// Each bad setting is expected to give the setup-error prefix, not the run-error one, and to send
// no request.
TEST_F(Update, BuildErrors) {
    auto c = config();
    c.executable.clear();
    EXPECT_EQ(run(c).rfind("ERR:업데이트 설정 오류: IoError: ", 0), 0u);
    c = config();
    c.executable = sandbox_ / "app" / "missing";
    EXPECT_EQ(run(c).rfind("ERR:업데이트 설정 오류: IoError: ", 0), 0u);
    c = config();
    c.api_base = "http://example.com";
    EXPECT_EQ(run(c), "ERR:업데이트 설정 오류: HttpError: release host must be reached over https: http://example.com");
    c = config();
    c.public_key = "AAAA";
    EXPECT_EQ(run(c).rfind("ERR:업데이트 설정 오류: SignatureError: ", 0), 0u);
    EXPECT_TRUE(host_.requests().empty());
    expect_untouched("build errors");

    // The built-in settings: https host, this platform's target, the program's version.
    hl::AppHandle app{"hearthlog", "1.0.43", "co.hearthlog.app", {}};
    auto pc = hl::update::program_config(app);
    EXPECT_EQ(pc.api_base.rfind("https://", 0), 0u);
    EXPECT_EQ(pc.current_version, "1.0.43");
    EXPECT_EQ(pc.target, "x86_64-unknown-linux-gnu");
    EXPECT_EQ(pc.executable_name, "hearthlog");
}

// hearthlog-invoke prints only the answer on its standard output; the update
// facility's status lines go to standard error. The release host is reached
// through a proxy on a loopback port where nothing listens, so the check fails
// without leaving this machine.
TEST(UpdateInvoke, StandardOutputHoldsOnlyTheAnswer) {
    const unsigned port = free_loopback_port();
    ASSERT_NE(port, 0u);
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
    const fs::path err = fs::temp_directory_path() / ("hl-invoke-stderr-" + std::to_string(::getpid()));
    // Unsetting `no_proxy` keeps the loopback proxy in force. Standard input is `/dev/null` so the
    // confirmation cannot block, and standard error goes to a file for the status check.
    const std::string cmd = "env -u no_proxy -u NO_PROXY https_proxy=" + proxy + " HTTPS_PROXY=" + proxy +
                            " all_proxy=" + proxy + " '" + HEARTHLOG_INVOKE + "' check_and_update </dev/null 2>'" +
                            err.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = ::pclose(p);
    std::string errors = read_file(err);
    fs::remove(err);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    // `find` returns the first newline's index. It equals the last index only when the output is a
    // single line ending in its one newline.
    ASSERT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
    auto answer = hl::json::parse(out);
    ASSERT_TRUE(answer && answer->is_string()) << out;
    EXPECT_EQ(answer->as_string().rfind("업데이트 실행 오류: HttpError: ", 0), 0u) << out;
    // The "Current version" status line is expected on standard error, showing that status text is
    // kept off standard output.
    EXPECT_NE(errors.find("Current version: v"), std::string::npos) << errors;
}

TEST(UpdateCommand, RegisteredAndIgnoresPayload) {
    // Without an executable path the command stops before any network access.
    hl::AppHandle app{"hearthlog", "1.0.43", "co.hearthlog.app", {}};
    for (hl::Payload payload : {hl::Payload(hl::json::Value(hl::json::Object{})), hl::Payload(hl::RawBytes{"\x01"}),
                                hl::Payload(hl::json::Value("x"))}) {
        auto answer = hl::dispatch_command("check_and_update", payload, app);
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->ok);
        // The answer is JSON text, so the string starts with a quote mark before the setup-error
        // prefix.
        EXPECT_EQ(answer->json.rfind("\"업데이트 설정 오류: IoError: ", 0), 0u) << answer->json;
    }
}

}  // namespace
