#include "main/commands.hpp"

#include "engine/advice.hpp"
#include "engine/rank.hpp"
#include "export/backup_export.hpp"
#include "export/case_report.hpp"
#include "export/integrity.hpp"
#include "main/update/update.hpp"

#include <optional>
#include <vector>

namespace hl {

namespace {

// The payload keys of the ranking commands; the others take NoKeys or one
// record under "args".
struct RankKeys {
    std::vector<RecordItem> records;
    CaseItem caseItem;
    std::optional<RankOpts> opts;

    static const Fields<RankKeys>& fields() {
        static const Fields<RankKeys> f{
            field(&RankKeys::records, {"records"}, Presence::Required),
            field(&RankKeys::caseItem, {"caseItem"}, Presence::Required),
            field(&RankKeys::opts, {"opts"}, Presence::Optional),
        };
        return f;
    }
};

// Both keys are decoded, although the guides read neither.
struct AdviseKeys {
    std::vector<RecordItem> records;
    CaseItem caseItem;

    static const Fields<AdviseKeys>& fields() {
        static const Fields<AdviseKeys> f{
            field(&AdviseKeys::records, {"records"}, Presence::Required),
            field(&AdviseKeys::caseItem, {"caseItem"}, Presence::Required),
        };
        return f;
    }
};

// The bodies, each Result<R> f(const AppHandle&, const Keys&): the table's
// one shape, over the subsystems' own functions.
Result<std::vector<AdviceItem>> engine_advise(const AppHandle&, const AdviseKeys& k) {
    return build_advice(k.records, k.caseItem);
}

Result<std::vector<RankResult>> engine_rank(const AppHandle&, const RankKeys& k) {
    return rank_records(k.records, k.caseItem, k.opts);
}

Result<std::string> check_and_update(const AppHandle& app, const NoKeys&) {
    return update::check_and_update(update::program_config(app));
}

Result<integrity::DeviceSignerInfo> get_device_signer_info(const AppHandle& app, const NoKeys&) {
    return integrity::get_device_signer_info(app);
}

Result<integrity::IntegritySignature> sign_integrity_payload(const AppHandle& app,
                                                             const ArgsKey<SignIntegrityPayloadArgs>& k) {
    return integrity::sign_integrity_payload(app, k.args);
}

Result<integrity::IntegrityVerifyResult> verify_integrity_payload(const AppHandle&,
                                                                  const ArgsKey<VerifyIntegrityPayloadArgs>& k) {
    return integrity::verify_integrity_payload(k.args);
}

Result<std::string> export_backup_json(const AppHandle&, const ArgsKey<ExportBackupArgs>& k) {
    return backup::export_backup_json(k.args);
}

Result<std::string> export_case_pdf(const AppHandle&, const ArgsKey<ExportPdfArgs>& k) {
    return hl::export_case_pdf(k.args);
}

// One line per command; the window's are answered by the shell (and the test
// bridge) and granted by the permission table to the one window; the others
// stand in no permission table.
constexpr Command kCommands[] = {
    command<&engine_advise>("engine_advise"),
    command<&engine_rank>("engine_rank"),
    command<&check_and_update>("check_and_update", Lane::update),
    command<&get_device_signer_info>("get_device_signer_info"),
    command<&sign_integrity_payload>("sign_integrity_payload"),
    command<&verify_integrity_payload>("verify_integrity_payload", Lane::verify),
    command<&export_backup_json>("export_backup_json"),
    command<&export_case_pdf>("export_case_pdf"),
    window_command("dialog|save", WindowCommand::save_dialog),
    window_command("dialog|message", WindowCommand::message_dialog),
    window_command("dialog|confirm", WindowCommand::confirm_dialog),
    window_command("drop|files", WindowCommand::dropped_files),  // the start-up script's hand-over of dropped files
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace hl
