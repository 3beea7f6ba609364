#include "main/commands.hpp"

#include "engine/advice.hpp"
#include "engine/rank.hpp"
#include "export/backup_export.hpp"
#include "export/integrity.hpp"
#include "export/case_report.hpp"
#include "main/update/update.hpp"

#include <utility>

namespace hl {

namespace {

// One line per command; the bodies live with their subsystems.
constexpr std::pair<std::string_view, CommandFn> kCommands[] = {
    {"engine_advise", &cmd_engine_advise},
    {"engine_rank", &cmd_engine_rank},
    {"check_and_update", &update::cmd_check_and_update},
    {"get_device_signer_info", &integrity::cmd_get_device_signer_info},
    {"sign_integrity_payload", &integrity::cmd_sign_integrity_payload},
    {"verify_integrity_payload", &integrity::cmd_verify_integrity_payload},
    {"export_backup_json", &backup::cmd_export_backup_json},
    {"export_case_pdf", &cmd_export_case_pdf},
};

}  // namespace

const CommandFn* find_command(std::string_view name) {
    for (const auto& [n, fn] : kCommands)
        if (n == name) return &fn;
    return nullptr;
}

}  // namespace hl
