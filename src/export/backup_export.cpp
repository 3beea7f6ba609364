#include "export/backup_export.hpp"

#include "export/output_path.hpp"
#include "export/secure_file.hpp"

#include <cstring>

namespace hl::backup {

Result<std::string> export_backup_json(const ExportBackupArgs& args) {
    std::string path = TRY(exportfs::resolve_full_output_path(args.fileName, "json"));
    TRY(exportfs::ensure_output_dir(path));
    // Cut short at a NUL, the name would land on another file.
    if (path.find('\0') != std::string::npos) return Err{std::string("backup write failed: ") + exportfs::kNulInPath};
    if (auto target = exportfs::check_output_target(path); !target)
        return Err{"backup write failed: " + target.error()};

    auto written = securefile::replace_file(path, args.json, ".hearthlog-backup-");
    if (!written) {
        const securefile::ReplaceError& e = written.error();
        // Made into a pipe or device since the look above.
        if (e.error == securefile::kNotRegularFile && !e.opened)
            return Err{std::string("backup write failed: ") + exportfs::kNotRegularFile};
        return Err{std::string("backup write failed: ") + std::strerror(e.error)};
    }
    return path;
}

}  // namespace hl::backup
