#include "main/shell/store_files.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace hl::shell {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeader = 100;
constexpr char kMagic[] = "SQLite format 3";

std::uint32_t be(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

bool cut_short(const fs::path& file, std::uintmax_t size) {
    if (size < kHeader) return true;
    std::array<unsigned char, kHeader> h{};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(h.data()), kHeader)) return false;
    if (std::memcmp(h.data(), kMagic, sizeof kMagic) != 0) return false;
    std::uint32_t page = be(&h[16], 2);
    if (page == 1) page = 65536;
    if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return false;
    if (size % page != 0) return true;
    // The page count in the header holds when its change counter matches.
    const std::uint32_t pages = be(&h[28], 4);
    const bool counted = be(&h[24], 4) == be(&h[92], 4);
    return counted && pages > 0 && size < std::uintmax_t{pages} * page;
}

bool holds_pages(const fs::path& file) {
    std::error_code e;
    const std::uintmax_t size = fs::file_size(file, e);
    return !e && size > 0;
}

}  // namespace

std::vector<std::string> cut_store_files(const std::string& data_dir) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::recursive_directory_iterator it(data_dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code e;
        if (entry.path().filename() != "IndexedDB.sqlite3" || !entry.is_regular_file(e)) continue;
        // A log or journal beside it still holds pages the engine writes into
        // the file when it opens it (a checkpoint cut short by a kill or a full
        // disk leaves the file shorter than its header counts): left to the engine.
        if (holds_pages(fs::path(entry.path()) += "-wal") || holds_pages(fs::path(entry.path()) += "-journal")) continue;
        const std::uintmax_t size = entry.file_size(e);
        if (!e && cut_short(entry.path(), size)) out.push_back(entry.path().string());
    }
    return out;
}

}  // namespace hl::shell
