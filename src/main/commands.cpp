#include "main/commands.hpp"

#include "engine/advice.hpp"
#include "engine/rank.hpp"
#include "export/backup_export.hpp"
#include "export/case_report.hpp"
#include "export/integrity.hpp"
#include "main/update/update.hpp"

namespace hl {

namespace {

// One line per command; the bodies live with their subsystems, the window's in
// the shell. The window's commands are granted by the permission table to the
// one window; the others stand in no permission table.
constexpr Command kCommands[] = {
    {"engine_advise", Lane::commands, WindowCommand::none, &cmd_engine_advise},
    {"engine_rank", Lane::commands, WindowCommand::none, &cmd_engine_rank},
    {"check_and_update", Lane::update, WindowCommand::none, &update::cmd_check_and_update},
    {"get_device_signer_info", Lane::commands, WindowCommand::none, &integrity::cmd_get_device_signer_info},
    {"sign_integrity_payload", Lane::commands, WindowCommand::none, &integrity::cmd_sign_integrity_payload},
    {"verify_integrity_payload", Lane::commands, WindowCommand::none, &integrity::cmd_verify_integrity_payload},
    {"export_backup_json", Lane::commands, WindowCommand::none, &backup::cmd_export_backup_json},
    {"export_case_pdf", Lane::commands, WindowCommand::none, &cmd_export_case_pdf},
    {"dialog|save", Lane::commands, WindowCommand::save_dialog},
    {"dialog|message", Lane::commands, WindowCommand::message_dialog},
    {"dialog|confirm", Lane::commands, WindowCommand::confirm_dialog},
    {"drop|files", Lane::commands, WindowCommand::dropped_files},  // the start-up script's hand-over of dropped files
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace hl
