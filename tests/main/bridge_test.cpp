/*
 * Exercises dispatch by command name through find_command and dispatch_command. It pins the exact
 * error texts for a raw-bytes payload and for a missing required key, and checks the command table
 * against lanes and the window permission table. call_text from the support header turns a
 * dispatch into "ok ...", "err ..." or "<not found>", so an unknown name is told apart from a bad
 * payload.
 */
#include "../support/bridge_call.hpp"
#include "main/app.hpp"
#include "main/command_worker.hpp"
#include "main/commands.hpp"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace bridge_call;

TEST(Bridge, NamesAndPayloadForms) {
    // Names are case-sensitive: a wrong first letter finds no command at all, whereas a bad
    // payload for a known name is answered with an error.
    EXPECT_EQ(call_text("Engine_advise", "{}"), "<not found>");
    hl::AppHandle app = hl::default_app_handle();
    // A RawBytes payload has no named keys, so the error names records, the first key
    // engine_advise needs.
    hl::Payload bytes = hl::RawBytes{"abc"};
    auto a = hl::dispatch_command("engine_advise", bytes, app);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->json,
              "\"invalid args `records` for command `engine_advise`: command engine_advise expected a value for key "
              "records but the IPC call used a bytes payload\"");
    // caseItem is present, but records is checked first, so records is the missing key reported.
    EXPECT_EQ(call_text("engine_advise", R"({"caseItem":5})"),
              "err \"invalid args `records` for command `engine_advise`: command engine_advise missing required key "
              "records\"");
}

TEST(Bridge, EightCommandsByExactNameAndFirstKeyRejections) {
    for (const char* name : {"engine_rank", "engine_advise", "get_device_signer_info", "sign_integrity_payload",
                             "verify_integrity_payload", "export_case_pdf", "export_backup_json", "check_and_update"})
        EXPECT_NE(hl::find_command(name), nullptr) << name;
    // Lookup is exact: surrounding spaces, another case, a shorter prefix, a longer name or a
    // hyphen in place of an underscore all miss.
    for (const char* name : {"Engine_rank", "engine_rank ", " engine_rank", "ENGINE_ADVISE", "", "export_case_pd",
                             "verify_integrity_payloads", "check-and-update"})
        EXPECT_EQ(hl::find_command(name), nullptr) << name;

    // Builds the expected missing-key answer, e.g. for command c and key k: err "invalid args `k`
    // for command `c`: command c missing required key k".
    auto missing = [](std::string_view cmd, std::string_view key) {
        return "err \"invalid args `" + std::string(key) + "` for command `" + std::string(cmd) + "`: command " +
               std::string(cmd) + " missing required key " + std::string(key) + "\"";
    };
    struct Case {
        const char* name;
        const char* payload;
        std::string answer;
    } cases[] = {
        {"verify_integrity_payload", R"({"payload":"x","signature":"s","signerPublicKey":"k"})",
         missing("verify_integrity_payload", "args")},
        {"sign_integrity_payload", R"({"payload":"x"})", missing("sign_integrity_payload", "args")},
        {"export_backup_json", R"([{"args":{}}])", missing("export_backup_json", "args")},
        {"export_case_pdf", R"({"Args":{}})", missing("export_case_pdf", "args")},
        {"engine_rank", R"({"caseItem":null,"opts":"x"})", missing("engine_rank", "records")},
        {"engine_rank", R"({"records":[],"caseItem":{"id":"c","title":"t"},"opts":{"limit":-1}})",
         "err \"invalid args `opts` for command `engine_rank`: invalid value: integer `-1`, expected u32\""},
    };
    // The top-level key must be named exactly args. The inner fields placed at top level, an array
    // wrapping args, or Args with a capital all count as args missing. A present but invalid opts
    // is reported by its key, with the value's decode error appended.
    for (const auto& c : cases) EXPECT_EQ(call_text(c.name, c.payload), c.answer) << c.name << " " << c.payload;

    hl::AppHandle app = hl::default_app_handle();
    hl::Payload bytes = hl::RawBytes{"{}"};
    // Raw bytes for export_case_pdf fail on its one key, args, with ok false.
    auto a = hl::dispatch_command("export_case_pdf", bytes, app);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->json,
              "\"invalid args `args` for command `export_case_pdf`: command export_case_pdf expected a value for key "
              "args but the IPC call used a bytes payload\"");
}

}  // namespace

namespace {

// The one table every reader takes the commands from: each name once; a body
// for a command the worker runs, none for one the window answers; the window's
// are the ones the permission table grants, and the worker's lanes are the table's.
TEST(CommandTable, EachCommandOnceWithItsLaneWindowAndBody) {
    std::set<std::string_view> names;
    std::set<std::string> window_commands;
    // For every command: its name is unique, it has no body exactly when it needs the window,
    // find_command returns this same table entry, and lane_of agrees with the entry's lane.
    for (const hl::Command& c : hl::command_table()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_EQ(c.body == nullptr, c.needs_window()) << c.name;
        EXPECT_EQ(hl::find_command(c.name), &c) << c.name;
        EXPECT_EQ(hl::lane_of(hl::find_command(c.name)), c.lane) << c.name;
        if (c.needs_window()) window_commands.insert(std::string(c.name));
    }
    EXPECT_EQ(window_commands, (std::set<std::string>{"dialog|confirm", "dialog|message", "dialog|save", "drop|files"}));

    const auto table = hl::default_permission_table();
    std::set<std::string> granted;
    // Every permission entry either names no program command or names a window command, so the
    // worker's commands are never gated by the table.
    for (const auto& c : table.commands) {
        if (c.granted) granted.insert(c.key);
        // The program's own commands stand in no permission table.
        const hl::Command* command = hl::find_command(c.key);
        EXPECT_TRUE(!command || command->needs_window()) << c.key;
    }
    // The granted permissions are exactly the window commands.
    EXPECT_EQ(granted, window_commands);

    // A window command has no answer off the window: hearthlog-invoke and the
    // fuzzer, which have none, get "not found".
    for (const auto& name : window_commands) EXPECT_EQ(call_text(name, "{}"), "<not found>") << name;
    // An unknown name gives a null command, and lane_of of null falls back to the commands lane.
    EXPECT_EQ(hl::lane_of(hl::find_command("no_such")), hl::Lane::commands);
}

}  // namespace
