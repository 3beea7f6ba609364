#include "export/backup_export.hpp"

#include "export/output_path.hpp"
#include "export/secure_file.hpp"

#include <cstring>

namespace hl::backup {

namespace {

WriteResult write_failed(int err) { return {false, {}, std::string("backup write failed: ") + std::strerror(err)}; }

}  // namespace

WriteResult export_backup_json(const ExportBackupArgs& args) {
    auto resolved = exportfs::resolve_full_output_path(args.fileName, "json");
    if (!resolved.path) return {false, {}, resolved.error};
    const std::string& path = *resolved.path;
    if (auto err = exportfs::ensure_output_dir(path)) return {false, {}, *err};
    // Cut short at a NUL, the name would land on another file.
    if (path.find('\0') != std::string::npos)
        return {false, {}, std::string("backup write failed: ") + exportfs::kNulInPath};
    if (auto why = exportfs::check_output_target(path)) return {false, {}, "backup write failed: " + *why};

    securefile::ReplaceResult r = securefile::replace_file(path, args.json, ".hearthlog-backup-");
    // Made into a pipe or device since the look above.
    if (r.error == securefile::kNotRegularFile && !r.opened)
        return {false, {}, std::string("backup write failed: ") + exportfs::kNotRegularFile};
    if (r.error) return write_failed(r.error);
    return {true, path, {}};
}

Answer cmd_export_backup_json(const Call& call) {
    auto args = decode_arg<ExportBackupArgs>(call, "args");
    auto r = export_backup_json(args);
    return r.ok ? Answer::string(exportfs::lossy_utf8(r.path)) : Answer::reject(r.error);
}

}  // namespace hl::backup
