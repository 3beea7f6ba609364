// The browser test harness's answers: shell dialogs, program commands, the
// injected start-up script.
#include "test_bridge.hpp"

#include "json.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

TEST(TestBridge, RequestHeadChecks) {
    const std::string own = "127.0.0.1:4000";
    struct Case {
        const char* what;
        std::vector<std::string> hosts, origins;
        std::string target;
        bool chunked;
        std::uint64_t length;
        unsigned status;  // 0: read on
    } cases[] = {
        {"plain", {own}, {}, own, false, 0, 0},
        {"own origin, body at the cap", {own}, {"http://" + own}, own, false, tb::kMaxBodyBytes, 0},
        {"localhost", {"localhost:4000"}, {}, "localhost:4000", false, 10, 0},
        {"no Host", {}, {}, own, false, 0, 400},
        {"two Hosts", {own, own}, {}, own, false, 0, 400},
        {"two Hosts, one foreign", {own, "evil.example"}, {}, own, false, 0, 400},
        {"two Origins", {own}, {"http://" + own, "http://" + own}, own, false, 0, 400},
        {"empty Origin", {own}, {""}, own, false, 0, 403},
        {"foreign Origin", {own}, {"http://evil.example"}, own, false, 0, 403},
        {"foreign Host", {"evil.example:4000"}, {}, "evil.example:4000", false, 0, 403},
        {"absolute-form naming another host", {own}, {}, "evil.example", false, 0, 403},
        {"absolute-form naming another port", {own}, {}, "127.0.0.1:4001", false, 0, 403},
        {"body over the cap", {own}, {}, own, false, tb::kMaxBodyBytes + 1, 413},
        {"body of unknown length", {own}, {}, own, true, 0, 411},
        // Host and Origin come before the body's size.
        {"foreign Origin and a body over the cap", {own}, {"http://evil.example"}, own, false, ~0ull, 403},
    };
    for (const auto& c : cases) {
        tb::RequestHead head{c.hosts, c.origins, c.target, c.chunked, c.length};
        auto refusal = tb::check_request_head(head, 4000);
        EXPECT_EQ(refusal ? refusal->status : 0u, c.status) << c.what;
    }
}

// ---- the real server, spoken to over plain sockets --------------------------

namespace {

struct BridgeProcess {
    pid_t pid = -1;
    unsigned port = 0;

    // Starts hearthlog-bridge, with at most `max_files` open files when given.
    explicit BridgeProcess(rlim_t max_files = 0) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (max_files) {
                rlimit limit{max_files, max_files};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            ::execl(HEARTHLOG_BRIDGE, HEARTHLOG_BRIDGE, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        auto colon = line.rfind(':');
        if (colon != std::string::npos) port = static_cast<unsigned>(std::atoi(line.c_str() + colon + 1));
    }
    ~BridgeProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
};

// A connection to `port` on loopback, or -1. `flags` are added to the
// socket's type; with SOCK_NONBLOCK a connection still on its way counts.
int connect_to(unsigned port, int flags = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        !((flags & SOCK_NONBLOCK) && errno == EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` and returns the answer's status line ("" when none came
// within five seconds); the connection is closed afterwards.
std::string status_line(unsigned port, const std::string& request) {
    int fd = connect_to(port);
    if (fd < 0) return "no connection";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    while (got.find("\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return got.substr(0, got.find("\r\n"));
}

}  // namespace

TEST(TestBridgeServer, RefusesBeforeReadingTheBody) {
    BridgeProcess bridge;
    ASSERT_NE(bridge.port, 0u);
    const std::string h = bridge.host();
    const std::string invoke = "POST /__hearthlog/invoke HTTP/1.1\r\nHost: " + h + "\r\n";
    struct Case {
        const char* what;
        std::string request;  // a head only: a server that waits for the body never answers
        const char* status;
    } cases[] = {
        {"foreign Origin", invoke + "Origin: http://evil.example\r\nContent-Length: 100000\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"foreign Host", "POST /__hearthlog/invoke HTTP/1.1\r\nHost: evil.example:" + std::to_string(bridge.port) +
                             "\r\nContent-Length: 100000\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: " + h + "\r\nHost: " + h + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"two Origins", invoke + "Origin: http://" + h + "\r\nOrigin: http://evil.example\r\nContent-Length: 10\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"absolute-form naming another host", "GET http://evil.example/ HTTP/1.1\r\nHost: " + h + "\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"body over the cap", invoke + "Content-Length: " + std::to_string(tb::kMaxBodyBytes + 1) + "\r\n\r\n",
         "HTTP/1.1 413 Content Too Large"},
        {"body of unknown length", invoke + "Transfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411 Length Required"},
        {"own absolute-form target", "GET http://" + h + "/ HTTP/1.1\r\nHost: " + h + "\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_line(bridge.port, c.request), c.status) << c.what;

    // A request that passes is read and answered by the command.
    const std::string body = R"({"cmd":"engine_advise","payload":{"records":[],"caseItem":{"id":"c","title":"t"}}})";
    EXPECT_EQ(status_line(bridge.port, invoke + "Origin: http://" + h + "\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body),
              "HTTP/1.1 200 OK");
    EXPECT_TRUE(bridge.alive());
}

TEST(TestBridgeServer, AcceptsAgainAfterRunningOutOfFileDescriptors) {
    constexpr rlim_t kLimit = 32;
    BridgeProcess bridge(kLimit);
    ASSERT_NE(bridge.port, 0u);
    const std::string fd_dir = "/proc/" + std::to_string(bridge.pid) + "/fd";
    auto open_files = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(fd_dir)) ++n;
        return n;
    };
    // Idle connections until the server has no descriptor left.
    std::vector<int> held;
    for (int i = 0; i < 80 && open_files() < kLimit; ++i) {
        int fd = connect_to(bridge.port);
        if (fd >= 0) held.push_back(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(open_files(), kLimit);
    // A few more while it has none: its accept fails on them.
    for (int i = 0; i < 3; ++i) {
        int fd = connect_to(bridge.port, SOCK_NONBLOCK);
        if (fd >= 0) held.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int fd : held) ::close(fd);
    EXPECT_EQ(status_line(bridge.port, "GET / HTTP/1.1\r\nHost: " + bridge.host() + "\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_TRUE(bridge.alive());
}
