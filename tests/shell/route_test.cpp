// The window and the test bridge route the page's calls alike: one table of
// messages, each to the same outcome through both.
#include "main/shell/shell_state.hpp"

#include "main/app.hpp"
#include "main/test_bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

namespace {

std::string payload_text(const hl::Payload& payload) {
    const auto* v = std::get_if<hl::json::Value>(&payload);
    return v ? hl::json::write(*v) : "<bytes>";
}

// "refused JSON", "window N PAYLOAD" or "worker NAME PAYLOAD" ("worker - ..." for no command).
std::string outcome(const hl::Route& route) {
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, hl::Refused>) {
                return std::string("refused ") + (r.answer.ok ? "ok " : "") + r.answer.json;
            } else if constexpr (std::is_same_v<R, hl::WindowCall>) {
                return "window " + std::to_string(static_cast<int>(r.what)) + " " + r.call.cmd + " " +
                       payload_text(r.call.payload);
            } else {
                std::string name = r.command ? std::string(r.command->name) : "-";
                return "worker " + name + " " + r.call.cmd + " " + payload_text(r.call.payload) + " lane " +
                       std::to_string(static_cast<int>(hl::lane_of(r)));
            }
        },
        route);
}

TEST(InvokeRoute, TheWindowAndTheTestBridgeRouteEachMessageAlike) {
    const auto context = hl::default_app_context().value();
    const hl::test_bridge::Session session;
    const auto save = std::to_string(static_cast<int>(hl::WindowCommand::save_dialog));
    const auto drop = std::to_string(static_cast<int>(hl::WindowCommand::dropped_files));
    struct Case {
        const char* message;
        std::string outcome;
    } cases[] = {
        // allowed: the window's own commands
        {R"({"cmd":"dialog|save","payload":{"options":{}}})", "window " + save + R"( dialog|save {"options":{}})"},
        {R"({"cmd":"drop|files"})", "window " + drop + " drop|files {}"},
        // refused by the permission table
        {R"({"cmd":"dialog|open","payload":{}})", R"(refused "Command dialog|open not allowed by ACL")"},
        {R"({"cmd":"window|close"})", R"(refused "Command window|close not allowed by ACL")"},
        // the program's commands, on their lanes
        {R"({"cmd":"engine_rank","payload":{"records":[]}})", R"(worker engine_rank engine_rank {"records":[]} lane 0)"},
        {R"({"cmd":"check_and_update","payload":null})", "worker check_and_update check_and_update null lane 1"},
        // unknown: answered "not found" in its turn
        {R"({"cmd":"Engine_rank","payload":{}})", "worker - Engine_rank {} lane 0"},
        {R"({"cmd":"","payload":{}})", "worker -  {} lane 0"},
        // malformed
        {"", R"(refused "invalid invoke message")"},
        {"[]", R"(refused "invalid invoke message")"},
        {R"({"cmd":1})", R"(refused "invalid invoke message")"},
        {R"({"payload":{}})", R"(refused "invalid invoke message")"},
        {R"({"cmd":"engine_rank")", R"(refused "invalid invoke message")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(hl::shell::route_page_call(context, hl::parse_envelope(c.message))), c.outcome)
            << "window: " << c.message;
        EXPECT_EQ(outcome(hl::test_bridge::route_call(hl::parse_envelope(c.message), session)), c.outcome)
            << "test bridge: " << c.message;
    }
}

// Both write the reply the page reads in one way.
TEST(InvokeRoute, TheReplyCarriesTheAnswer) {
    EXPECT_EQ(hl::reply_json(hl::Answer::resolve("[1]")), R"({"ok":true,"value":[1]})");
    EXPECT_EQ(hl::reply_json(hl::Answer::reject("no")), R"({"ok":false,"value":"no"})");
}

}  // namespace
