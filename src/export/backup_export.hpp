// Writing the page's backup file where the user chose to save it.
#pragma once

#include "model/export_records.hpp"
#include "model/result.hpp"

#include <string>

namespace hl::backup {

// Writes `json` byte for byte to the final path of `fileName` (extension
// "json"). The text goes to a temporary file in the target's folder first and
// replaces the target only once it is whole, so a failed write keeps the old file.
// A name that is not a full path, and a target that is not a regular file (a
// folder, a pipe, a socket, a device), are refused without writing anything.
// Gives the final path, or the error text.
Result<std::string> export_backup_json(const ExportBackupArgs& args);

}  // namespace hl::backup
