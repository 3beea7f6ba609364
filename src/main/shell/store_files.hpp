// The page store's database files as the web engine left them on disk, looked
// at before the engine opens them.
#pragma once

#include <string>
#include <vector>

namespace hl::shell {

// The IndexedDB database files under `data_dir` that were cut short: empty,
// shorter than their header, not a whole number of pages, or shorter than the
// pages their header counts. A file that is no SQLite database at all is left
// to the engine, which refuses it itself.
std::vector<std::string> cut_store_files(const std::string& data_dir);

}  // namespace hl::shell
