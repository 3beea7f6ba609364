// The browser test harness's answers: shell dialogs, program commands, the
// injected start-up script.
#include "main/test_bridge.hpp"

#include "../support/window_envelopes.hpp"

#include "main/app.hpp"
#include "model/json.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// A window command's payload is decoded as in the window: what the window
// refuses is refused here in its words, and no dialog is recorded for it.
TEST(TestBridge, WindowCommandsRefuseTheWindowsBadPayloads) {
    hl::AppHandle app = hl::default_app_handle();
    tb::Session s{std::filesystem::path("/tmp/saves"), {}};
    for (const auto& c : test_support::kBadWindowPayloads) {
        const std::string body = "{\"cmd\":" + hl::json::quote(c.cmd) + ",\"payload\":" + c.payload + "}";
        EXPECT_EQ(tb::answer_invoke(body, s, app), hl::reply_json(hl::Answer::reject(c.error))) << body;
    }
    EXPECT_EQ(s.dialogs.size(), 0u);
    // A payload the window takes is still stood in for.
    EXPECT_EQ(tb::answer_invoke(R"({"cmd":"dialog|save","payload":5})", s, app), R"({"ok":true,"value":"/tmp/saves/untitled"})");
    EXPECT_EQ(tb::answer_invoke(R"({"cmd":"dialog|save","payload":{"options":{"filters":[{"name":"PDF","extensions":["pdf"]}]}}})", s, app),
              R"({"ok":true,"value":"/tmp/saves/untitled"})");
    EXPECT_EQ(s.dialogs.size(), 2u);
}

// The browser suites reach the page's shell commands through the test bridge:
// what the window's permission table refuses is refused there too, in the
// window's words, before any fake dialog or command answers.
TEST(TestBridge, ThePermissionTableDecidesAsInTheWindow) {
    hl::AppHandle app = hl::default_app_handle();
    tb::Session s;
    const auto table = hl::default_permission_table();
    size_t refused = 0;
    for (const auto& c : table.commands) {
        if (c.granted) continue;
        ++refused;
        const std::string body = "{\"cmd\":" + hl::json::quote(c.key) + R"(,"payload":{"message":"m"}})";
        EXPECT_EQ(tb::answer_invoke(body, s, app), "{\"ok\":false,\"value\":" +
                                                       hl::json::quote("Command " + c.key + " not allowed by ACL") + "}")
            << c.key;
    }
    EXPECT_GE(refused, 4u);
    EXPECT_TRUE(s.dialogs.empty());

    struct Case {
        std::string body;
        std::string reply;
    } cases[] = {
        // the window's own cases
        {R"({"cmd":"dialog|open","payload":{}})", R"({"ok":false,"value":"Command dialog|open not allowed by ACL"})"},
        {R"({"cmd":"dialog|ask","payload":{"message":"m"}})",
         R"({"ok":false,"value":"Command dialog|ask not allowed by ACL"})"},
        {R"({"cmd":"window|set_title","payload":{"value":"x"}})",
         R"({"ok":false,"value":"Command window|set_title not allowed by ACL"})"},
        {R"({"cmd":"window|close","payload":{}})", R"({"ok":false,"value":"Command window|close not allowed by ACL"})"},
        // names compared exactly: a near miss is no shell command, and no program command either
        {R"({"cmd":"Dialog|open","payload":{}})", R"({"ok":false,"value":"Command Dialog|open not found"})"},
        {R"({"cmd":"dialog|open ","payload":{}})", R"({"ok":false,"value":"Command dialog|open  not found"})"},
        // granted, but needing the window the test bridge has not
        {R"({"cmd":"drop|files","payload":{}})", R"({"ok":false,"value":"Command drop|files not found"})"},
        // the envelope is read as in the window
        {R"({"payload":{}})", R"({"ok":false,"value":"invalid invoke message"})"},
        {R"({"cmd":"window|close")", R"({"ok":false,"value":"invalid invoke message"})"},
        // a valid call followed by a NUL and more, and a NUL inside a name
        {std::string(R"({"cmd":"engine_advise","payload":{"records":[],"caseItem":{"id":"c","title":"t"}}})") +
             std::string("\0 and more", 10),
         R"({"ok":false,"value":"invalid invoke message"})"},
        {std::string(R"({"cmd":"engine_advise)") + std::string("\0", 1) + R"(x","payload":{}})",
         R"({"ok":false,"value":"invalid invoke message"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(tb::answer_invoke(c.body, s, app), c.reply) << c.body;

    // A table that refuses a dialog the default grants refuses it here too.
    tb::Session strict;
    for (auto& c : strict.permissions.commands)
        if (c.key == "dialog|confirm") c.granted = false;
    EXPECT_EQ(tb::answer_invoke(R"({"cmd":"dialog|confirm","payload":{"message":"삭제?"}})", strict, app),
              R"({"ok":false,"value":"Command dialog|confirm not allowed by ACL"})");
    EXPECT_TRUE(strict.dialogs.empty());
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
        std::vector<std::string> lengths;  // Content-Length fields
        unsigned status;  // 0: read on
    } cases[] = {
        {"plain", {own}, {}, own, false, {}, 0},
        {"own origin, body at the cap", {own}, {"http://" + own}, own, false, {std::to_string(tb::kMaxBodyBytes)}, 0},
        {"localhost", {"localhost:4000"}, {}, "localhost:4000", false, {"10"}, 0},
        {"no Host", {}, {}, own, false, {}, 400},
        {"two Hosts", {own, own}, {}, own, false, {}, 400},
        {"two Hosts, one foreign", {own, "evil.example"}, {}, own, false, {}, 400},
        {"two Origins", {own}, {"http://" + own, "http://" + own}, own, false, {}, 400},
        {"empty Origin", {own}, {""}, own, false, {}, 403},
        {"foreign Origin", {own}, {"http://evil.example"}, own, false, {}, 403},
        {"foreign Host", {"evil.example:4000"}, {}, "evil.example:4000", false, {}, 403},
        {"absolute-form naming another host", {own}, {}, "evil.example", false, {}, 403},
        {"absolute-form naming another port", {own}, {}, "127.0.0.1:4001", false, {}, 403},
        {"body over the cap", {own}, {}, own, false, {std::to_string(tb::kMaxBodyBytes + 1)}, 413},
        {"leading zeros, at the cap", {own}, {}, own, false, {"000" + std::to_string(tb::kMaxBodyBytes)}, 0},
        {"more digits than any number", {own}, {}, own, false, {"99999999999999999999999999"}, 413},
        {"body of unknown length", {own}, {}, own, true, {}, 411},
        // RFC 9112: one length, written as digits only.
        {"the same length twice", {own}, {}, own, false, {"26", "26"}, 0},
        {"two differing lengths", {own}, {}, own, false, {"26", "5"}, 400},
        {"the same number written twice differently", {own}, {}, own, false, {"26", "026"}, 400},
        {"a plus sign", {own}, {}, own, false, {"+26"}, 400},
        {"a minus sign", {own}, {}, own, false, {"-1"}, 400},
        {"a list", {own}, {}, own, false, {"26, 26"}, 400},
        {"empty", {own}, {}, own, false, {""}, 400},
        {"hexadecimal", {own}, {}, own, false, {"0x1a"}, 400},
        {"a blank inside", {own}, {}, own, false, {"2 6"}, 400},
        {"a bad length beside chunked", {own}, {}, own, true, {"+26"}, 400},
        // Host and Origin come before the body's size.
        {"foreign Origin and a body over the cap", {own}, {"http://evil.example"}, own, false, {"18446744073709551615"}, 403},
    };
    for (const auto& c : cases) {
        tb::RequestHead head{c.hosts, c.origins, c.target, c.chunked, c.lengths};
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

// Sends `request` and reads what comes back until `done(got)` holds, the
// other side closes, or nothing more comes for `wait_ms`; the connection is
// closed afterwards.
template <class Done>
std::string exchange(unsigned port, const std::string& request, int wait_ms, Done done) {
    int fd = connect_to(port);
    if (fd < 0) return "no connection";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    while (!done(got)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return got;
}

// Polls `done` until it holds or `limit` (an upper bound for a busy machine) has passed.
template <class Done>
void wait_for(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The answer's status line ("" when none came within `wait_ms`).
std::string status_line(unsigned port, const std::string& request, int wait_ms = 30000) {
    std::string got = exchange(port, request, wait_ms,
                               [](const std::string& g) { return g.find("\r\n") != std::string::npos; });
    return got.substr(0, got.find("\r\n"));
}

// All that came back until the answer's body ended (by its Content-Length)
// or nothing more came for `wait_ms`.
std::string answer_text(unsigned port, const std::string& request, int wait_ms = 30000) {
    return exchange(port, request, wait_ms, [](const std::string& got) {
        const size_t head_end = got.find("\r\n\r\n");
        if (head_end == std::string::npos) return false;
        std::string lower = got.substr(0, head_end);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const size_t at = lower.find("content-length:");
        return at != std::string::npos && got.size() >= head_end + 4 + std::stoul(lower.substr(at + 15));
    });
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
        {"two differing lengths", invoke + "Content-Length: 5\r\nContent-Length: 26\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"a length with a sign", invoke + "Content-Length: +26\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"a length that is no number", invoke + "Content-Length: 2a\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"own absolute-form target", "GET http://" + h + "/ HTTP/1.1\r\nHost: " + h + "\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_line(bridge.port, c.request), c.status) << c.what;

    // A request that passes is read and answered by the command.
    const std::string body = R"({"cmd":"engine_advise","payload":{"records":[],"caseItem":{"id":"c","title":"t"}}})";
    EXPECT_EQ(status_line(bridge.port, invoke + "Origin: http://" + h + "\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body),
              "HTTP/1.1 200 OK");
    EXPECT_TRUE(bridge.alive());

    // The server answers through the same permission check.
    const std::string refused = R"({"cmd":"window|close","payload":{}})";
    EXPECT_NE(answer_text(bridge.port, invoke + "Origin: http://" + h + "\r\nContent-Length: " +
                                          std::to_string(refused.size()) + "\r\n\r\n" + refused)
                  .find(R"({"ok":false,"value":"Command window|close not allowed by ACL"})"),
              std::string::npos);
}

// The server ends each connection after one answer; an answer that did not
// say so let a client send its next request into a closing connection.
TEST(TestBridgeServer, EveryAnswerSaysItsConnectionCloses) {
    BridgeProcess bridge;
    ASSERT_NE(bridge.port, 0u);
    const std::string h = bridge.host();
    const std::string body = R"({"cmd":"engine_advise","payload":{"records":[],"caseItem":{"id":"c","title":"t"}}})";
    const std::string requests[] = {
        "GET / HTTP/1.1\r\nHost: " + h + "\r\n\r\n",
        "GET /no-such-file HTTP/1.1\r\nHost: " + h + "\r\n\r\n",
        "POST /__hearthlog/invoke HTTP/1.1\r\nHost: " + h + "\r\nConnection: keep-alive\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body,
    };
    for (const auto& request : requests) {
        std::string got = answer_text(bridge.port, request);
        std::string head = got.substr(0, got.find("\r\n\r\n"));
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(head.find("\r\nconnection: close"), std::string::npos) << request.substr(0, request.find('\r'));
    }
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
    // A busy machine's server may still be accepting what waits in its backlog.
    wait_for([&] { return open_files() >= kLimit; });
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

namespace {

// Sends `head` one byte every `gap_ms` and then waits for an answer. The
// status line that came, or "closed after N bytes" when the server ended the
// connection first.
std::string trickle(unsigned port, const std::string& head, int gap_ms) {
    int fd = connect_to(port);
    if (fd < 0) return "no connection";
    std::string got;
    char buf[4096];
    size_t sent = 0;
    auto read_some = [&](int wait_ms) {  // false once the server has closed
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return true;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
        return true;
    };
    bool open = true;
    while (open && sent < head.size() && got.empty()) {
        open = ::send(fd, head.data() + sent, 1, MSG_NOSIGNAL) == 1;
        if (open) ++sent;
        if (open) open = read_some(gap_ms);
    }
    while (open && got.find("\r\n") == std::string::npos) open = read_some(5000) && !got.empty();
    ::close(fd);
    if (got.empty()) return "closed after " + std::to_string(sent) + " bytes";
    return got.substr(0, got.find("\r\n"));
}

}  // namespace

// A head must come whole within ten seconds of the request's start: a slow
// one that makes it is answered, one that trickles on is dropped, and idle
// connections holding every file descriptor are dropped, so that a new
// request is answered again.
TEST(TestBridgeServer, ARequestHeadMustComeWithinTenSeconds) {
    constexpr rlim_t kLimit = 32;
    BridgeProcess bridge(kLimit);
    ASSERT_NE(bridge.port, 0u);
    const std::string get = "GET / HTTP/1.1\r\nHost: " + bridge.host() + "\r\n";
    const std::string slow_head = get + "X-Padding: " + std::string(80, 'a') + "\r\n\r\n";  // about 30 s at 3 a second
    std::string slow;
    std::thread trickler([&] { slow = trickle(bridge.port, slow_head, 333); });

    // Two seconds for a whole head is slow, but in time.
    EXPECT_EQ(trickle(bridge.port, get + "\r\n", 60), "HTTP/1.1 200 OK");

    // Descriptors in use below the limit (one inherited above it takes no place).
    const std::string fd_dir = "/proc/" + std::to_string(bridge.pid) + "/fd";
    auto used = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(fd_dir))
            if (std::stoul(e.path().filename().string()) < kLimit) ++n;
        return n;
    };
    std::vector<int> idle;
    for (int i = 0; i < 80 && used() < kLimit; ++i) {
        int fd = connect_to(bridge.port);
        if (fd >= 0) idle.push_back(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    wait_for([&] { return used() >= kLimit; });
    EXPECT_EQ(used(), kLimit);
    // Waits in the backlog until the server has dropped idle connections
    // (this side keeps them all open) and has a descriptor again.
    EXPECT_EQ(status_line(bridge.port, get + "\r\n", 20000), "HTTP/1.1 200 OK");
    for (int fd : idle) ::close(fd);

    trickler.join();
    ASSERT_EQ(slow.rfind("closed after ", 0), 0u) << slow;
    EXPECT_LT(std::stoul(slow.substr(13)), slow_head.size()) << slow;
    EXPECT_TRUE(bridge.alive());
}

// Connections wait in the system's backlog while the server is busy: with
// the server stopped, every one of a few hundred connections is made, and
// each is answered once it goes on.
TEST(TestBridgeServer, ManyConnectionsWaitInTheBacklog) {
    BridgeProcess bridge;
    ASSERT_NE(bridge.port, 0u);
    int count = 200;
    if (FILE* f = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
        int most = 0;
        if (std::fscanf(f, "%d", &most) == 1 && most > 0) count = std::min(count, most - 1);
        std::fclose(f);
    }
    ASSERT_GT(count, 20) << "the system's backlog is too small to tell";
    ASSERT_EQ(::kill(bridge.pid, SIGSTOP), 0);
    std::vector<pollfd> fds;
    for (int i = 0; i < count; ++i) {
        int fd = connect_to(bridge.port, SOCK_NONBLOCK);
        ASSERT_GE(fd, 0);
        fds.push_back({fd, POLLOUT, 0});
    }
    // Made within a second: none waits for the client's SYN to be sent again.
    int made = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (made < count && std::chrono::steady_clock::now() < until) {
        ::poll(fds.data(), fds.size(), 100);
        made = 0;
        for (auto& p : fds) {
            int err = -1;
            socklen_t len = sizeof err;
            if ((p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ++made;
        }
    }
    EXPECT_EQ(made, count);
    ASSERT_EQ(::kill(bridge.pid, SIGCONT), 0);

    const std::string request = "GET / HTTP/1.1\r\nHost: " + bridge.host() + "\r\nConnection: close\r\n\r\n";
    std::vector<std::string> got(fds.size());
    for (auto& p : fds) {
        int flags = ::fcntl(p.fd, F_GETFL);
        ::fcntl(p.fd, F_SETFL, flags & ~O_NONBLOCK);
        ::send(p.fd, request.data(), request.size(), MSG_NOSIGNAL);
        p.events = POLLIN;
    }
    int answered = 0;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered < count && std::chrono::steady_clock::now() < until) {
        ::poll(fds.data(), fds.size(), 200);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN) || got[i].find("\r\n") != std::string::npos) continue;
            char buf[256];
            ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) got[i].append(buf, static_cast<size_t>(n));
            if (n <= 0 || got[i].find("\r\n") != std::string::npos) {
                fds[i].events = 0;
                if (got[i].rfind("HTTP/1.1 200 OK\r\n", 0) == 0) ++answered;
            }
        }
    }
    for (auto& p : fds) ::close(p.fd);
    EXPECT_EQ(answered, count);
    EXPECT_TRUE(bridge.alive());
}
