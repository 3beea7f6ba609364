// The window and the test bridge route the page's calls alike: one table of
// messages, each to the same outcome through both.
#include "main/shell/shell_state.hpp"

#include "main/app.hpp"
#include "main/test_bridge.hpp"

#include "config/limits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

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
                       std::to_string(static_cast<int>(hl::lane_of(r.command)));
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

// A message over the size limit is refused unread, and one of more values
// than the reader takes is refused with the reader's words: the same through
// the window's route and the test bridge's answer, whose limits are one.
TEST(InvokeRoute, OversizedMessagesAreRefusedAlikeOnBothRoutes) {
    const auto context = hl::default_app_context().value();
    hl::test_bridge::Session session;
    const hl::AppHandle app = hl::default_app_handle();
    EXPECT_EQ(hl::test_bridge::kMaxBodyBytes, static_cast<std::uint64_t>(hl::config::kMaxMessageBytes));
    EXPECT_EQ(hl::message_too_large_text(), "invoke message too large: over 1073741824 bytes");
    // At a smaller limit, as a test window sets it.
    auto message = [](size_t padding) {
        return R"({"cmd":"engine_advise","payload":{"records":[],"caseItem":{"id":"c","title":"t"},"pad":")" +
               std::string(padding, 'x') + "\"}}";
    };
    const size_t limit = 1 << 20, frame = message(0).size();
    EXPECT_TRUE(std::holds_alternative<hl::WorkerCall>(
        hl::route_message(message(limit - frame), context.permissions, context.window.label, limit)));
    const hl::Route over = hl::route_message(message(limit - frame + 1), context.permissions, context.window.label, limit);
    ASSERT_TRUE(std::holds_alternative<hl::Refused>(over));
    EXPECT_EQ(std::get<hl::Refused>(over).answer.error_text(), "invoke message too large: over 1048576 bytes");
    // The reader's bound, on both routes.
    std::string zeros = R"({"cmd":"engine_rank","payload":{"records":[0)";
    for (size_t i = 1; i < hl::json::kMaxValues; ++i) zeros += ",0";
    zeros += "]}}";
    const std::string refusal = "invalid invoke message: too many values: more than 2000000";
    const hl::Route route = hl::route_message(zeros, context.permissions, context.window.label);
    ASSERT_TRUE(std::holds_alternative<hl::Refused>(route));
    EXPECT_EQ(std::get<hl::Refused>(route).answer.error_text(), refusal);
    EXPECT_EQ(hl::test_bridge::answer_invoke(zeros, session, app), hl::reply_json(hl::Answer::reject(refusal)));
    EXPECT_EQ(hl::test_bridge::answer_invoke(message(1000), session, app).rfind(R"({"ok":true,)", 0), 0u);
}

// Several calls in one message: each routed as if it had come alone; a text
// that is no list of 1 to 256 messages is refused whole.
TEST(InvokeRoute, ABatchRoutesEachOfItsCallsAlone) {
    const auto context = hl::default_app_context().value();
    auto batch = [&](std::string_view text) {
        return hl::route_batch(text, context.permissions, context.window.label);
    };
    std::string many = "[";
    for (size_t i = 0; i <= hl::kMaxBatchCalls; ++i) many += i ? R"(,"{}")" : R"("{}")";
    many += "]";
    for (const std::string& text : {std::string("{}"), std::string("[]"), std::string("42"), std::string("[1"), many,
                                    std::string(R"({"cmd":"engine_rank","payload":{}})")}) {
        auto routes = batch(text);
        ASSERT_FALSE(routes) << text;
        EXPECT_EQ(routes.error(), "invalid invoke message") << text;
    }
    const std::string big = R"(["{\"cmd\":\"engine_rank\",\"payload\":\")" + std::string(1000, 'x') + "\\\"}\"]";
    ASSERT_FALSE(hl::route_batch(big, context.permissions, context.window.label, 1000));
    EXPECT_EQ(hl::route_batch(big, context.permissions, context.window.label, 1000).error(),
              "invoke message too large: over 1000 bytes");

    // Each text is one message: one that holds two is no envelope.
    const std::string text = R"(["{\"cmd\":\"verify_integrity_payload\",\"payload\":{\"args\":{}}}",42,)"
                             R"("{\"cmd\":\"dialog|save\"}","{\"cmd\":\"window|close\"}",)"
                             R"("{\"cmd\":\"no_such\",\"payload\":[1]}","{\"cmd\":\"a\"},{\"cmd\":\"b\"}",)"
                             R"({"cmd":"no_such"}])";
    auto routes = batch(text);
    ASSERT_TRUE(routes);
    std::vector<std::string> got;
    for (const auto& r : routes.value()) got.push_back(outcome(r));
    const auto save = std::to_string(static_cast<int>(hl::WindowCommand::save_dialog));
    EXPECT_EQ(got, (std::vector<std::string>{
                       R"(worker verify_integrity_payload verify_integrity_payload {"args":{}} lane 2)",
                       R"(refused "invalid invoke message")",
                       "window " + save + " dialog|save {}",
                       R"(refused "Command window|close not allowed by ACL")",
                       "worker - no_such [1] lane 0",
                       R"(refused "invalid invoke message")",
                       R"(refused "invalid invoke message")",
                   }));
    EXPECT_EQ(hl::batch_reply_json({R"({"ok":true,"value":1})", R"({"ok":false,"value":"a\"b"})"}),
              R"(["{\"ok\":true,\"value\":1}","{\"ok\":false,\"value\":\"a\\\"b\"}"])");
}

// Both write the reply the page reads in one way.
TEST(InvokeRoute, TheReplyCarriesTheAnswer) {
    EXPECT_EQ(hl::reply_json(hl::Answer::resolve("[1]")), R"({"ok":true,"value":[1]})");
    EXPECT_EQ(hl::reply_json(hl::Answer::reject("no")), R"({"ok":false,"value":"no"})");
}

}  // namespace
