// The browser test harness's answers: shell dialogs, program commands, the
// injected start-up script.
#include "test_bridge.hpp"

#include "json.hpp"

#include <gtest/gtest.h>

namespace tb = hl::test_bridge;

namespace {

hl::json::Value reply(const std::string& text) {
    auto v = hl::json::parse(text);
    EXPECT_TRUE(v && v->is_object()) << text;
    return v ? *v : hl::json::Value();
}

}  // namespace

TEST(TestBridge, SaveDialogAnswersInsideTheSaveFolder) {
    hl::AppHandle app = hl::default_app_handle();
    tb::Session with_dir{std::filesystem::path("/tmp/saves"), {}};
    struct Case {
        const char* default_path;
        const char* expected;
    } cases[] = {
        {"사건__사건보고서.pdf", "/tmp/saves/사건__사건보고서.pdf"},
        {"../../etc/passwd", "/tmp/saves/passwd"},
        {"C:\\Users\\x\\backup.json", "/tmp/saves/backup.json"},
        {"..", "/tmp/saves/untitled"},
        {"", "/tmp/saves/untitled"},
    };
    for (const auto& c : cases) {
        std::string body = std::string(R"({"cmd":"dialog|save","payload":{"options":{"defaultPath":)") +
                           hl::json::quote(c.default_path) + "}}}";
        auto r = reply(tb::answer_invoke(body, with_dir, app));
        EXPECT_TRUE(r.find("ok")->as_bool());
        EXPECT_EQ(r.find("value")->as_string(), c.expected) << c.default_path;
    }
    tb::Session no_dir;
    auto r = reply(tb::answer_invoke(R"({"cmd":"dialog|save","payload":{"options":{"defaultPath":"a.pdf"}}})", no_dir, app));
    EXPECT_TRUE(r.find("ok")->as_bool());
    EXPECT_TRUE(r.find("value")->is_null());
    EXPECT_EQ(with_dir.dialogs.size(), 5u);
}

TEST(TestBridge, MessageAndConfirmAreAnsweredYesAndRecorded) {
    hl::AppHandle app = hl::default_app_handle();
    tb::Session s;
    EXPECT_EQ(tb::answer_invoke(R"({"cmd":"dialog|message","payload":{"message":"끝"}})", s, app),
              R"({"ok":true,"value":null})");
    EXPECT_EQ(tb::answer_invoke(R"({"cmd":"dialog|confirm","payload":{"message":"삭제?"}})", s, app),
              R"({"ok":true,"value":true})");
    EXPECT_EQ(tb::dialogs_json(s),
              R"([{"cmd":"dialog|message","payload":{"message":"끝"}},{"cmd":"dialog|confirm","payload":{"message":"삭제?"}}])");
}

TEST(TestBridge, CommandsGoThroughTheDispatcher) {
    hl::AppHandle app = hl::default_app_handle();
    tb::Session s;
    auto rank = reply(tb::answer_invoke(R"({"cmd":"engine_rank","payload":{}})", s, app));
    EXPECT_FALSE(rank.find("ok")->as_bool());
    EXPECT_NE(rank.find("value")->as_string().find("invalid args"), std::string::npos);
    EXPECT_EQ(tb::answer_invoke(R"({"cmd":"no_such","payload":{}})", s, app),
              R"({"ok":false,"value":"Command no_such not found"})");
    for (const char* bad : {"", "[]", "{\"payload\":{}}", "{\"cmd\":1}", "{\"cmd\":"}) {
        auto r = reply(tb::answer_invoke(bad, s, app));
        EXPECT_FALSE(r.find("ok")->as_bool()) << bad;
    }
    EXPECT_TRUE(s.dialogs.empty());
}

TEST(TestBridge, StartScriptGoesFirstIntoTheHead) {
    std::string html = R"(<!doctype html><html><HEAD lang="ko"><script type="module" src="/assets/i.js"></script></HEAD><body></body></html>)";
    std::string out = tb::inject_start_script(html, "window.x = '</script><b>';");
    auto script = out.find("<script>window.x = '<\\/script><b>';</script>");
    ASSERT_NE(script, std::string::npos) << out;
    EXPECT_LT(out.find("<HEAD lang=\"ko\">"), script);
    EXPECT_LT(script, out.find("type=\"module\""));
    EXPECT_EQ(tb::inject_start_script("<p>x</p>", "s"), "<script>s</script><p>x</p>");
}

TEST(TestBridge, OnlyItsOwnLoopbackHostAndOrigin) {
    struct Case {
        const char* host;
        const char* origin;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:4000", "", true},
        {"localhost:4000", "", true},
        {"127.0.0.1:4000", "http://127.0.0.1:4000", true},
        {"localhost:4000", "http://127.0.0.1:4000", true},
        {"", "", false},
        {"127.0.0.1:4001", "", false},
        {"evil.example:4000", "", false},
        {"127.0.0.1", "", false},
        {"127.0.0.1:4000", "http://evil.example", false},
        {"127.0.0.1:4000", "null", false},
        {"127.0.0.1:4000", "https://127.0.0.1:4000", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tb::request_allowed(c.host, c.origin, 4000), c.allowed) << c.host << " " << c.origin;
    }
}
