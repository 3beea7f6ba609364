#include "../support/bridge_call.hpp"
#include "main/commands.hpp"

#include <gtest/gtest.h>

namespace {

using namespace bridge_call;

TEST(Bridge, NamesAndPayloadForms) {
    EXPECT_EQ(call_text("Engine_advise", "{}"), "<not found>");
    hl::AppHandle app = hl::default_app_handle();
    hl::Payload bytes = hl::RawBytes{"abc"};
    auto a = hl::dispatch_command("engine_advise", bytes, app);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->json,
              "\"invalid args `records` for command `engine_advise`: command engine_advise expected a value for key "
              "records but the IPC call used a bytes payload\"");
    EXPECT_EQ(call_text("engine_advise", R"({"caseItem":5})"),
              "err \"invalid args `records` for command `engine_advise`: command engine_advise missing required key "
              "records\"");
}

TEST(Bridge, EightCommandsByExactNameAndFirstKeyRejections) {
    for (const char* name : {"engine_rank", "engine_advise", "get_device_signer_info", "sign_integrity_payload",
                             "verify_integrity_payload", "export_case_pdf", "export_backup_json", "check_and_update"})
        EXPECT_NE(hl::find_command(name), nullptr) << name;
    for (const char* name : {"Engine_rank", "engine_rank ", " engine_rank", "ENGINE_ADVISE", "", "export_case_pd",
                             "verify_integrity_payloads", "check-and-update"})
        EXPECT_EQ(hl::find_command(name), nullptr) << name;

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
    for (const auto& c : cases) EXPECT_EQ(call_text(c.name, c.payload), c.answer) << c.name << " " << c.payload;

    hl::AppHandle app = hl::default_app_handle();
    hl::Payload bytes = hl::RawBytes{"{}"};
    auto a = hl::dispatch_command("export_case_pdf", bytes, app);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->json,
              "\"invalid args `args` for command `export_case_pdf`: command export_case_pdf expected a value for key "
              "args but the IPC call used a bytes payload\"");
}

}  // namespace
