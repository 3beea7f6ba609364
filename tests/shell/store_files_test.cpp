// The page store's database files cut short are found before the web engine
// opens them; whole files and files that are no database are left alone.
#include "main/shell/store_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A SQLite header: page size `page`, `pages` pages counted, counter valid.
std::string header(unsigned page, unsigned pages) {
    std::string h(100, '\0');
    h.replace(0, 16, std::string("SQLite format 3\0", 16));
    h[16] = static_cast<char>((page >> 8) & 0xff);
    h[17] = static_cast<char>(page & 0xff);
    for (int i = 0; i < 4; ++i) {
        h[24 + i] = static_cast<char>(i == 3 ? 7 : 0);
        h[92 + i] = static_cast<char>(i == 3 ? 7 : 0);
        h[28 + i] = static_cast<char>((pages >> (8 * (3 - i))) & 0xff);
    }
    return h;
}

TEST(StoreFiles, CutShortFilesAreFoundAndOthersLeft) {
    struct Case {
        const char* name;
        std::string bytes;
        bool cut;
        std::string log = {};  // the write-ahead log beside it
    };
    const std::string two_pages = header(4096, 2) + std::string(2 * 4096 - 100, 'x');
    const Case cases[] = {
        {"empty", "", true},
        {"shorter than its header", header(4096, 2).substr(0, 60), true},
        {"not whole pages", two_pages.substr(0, 4096 + 1000), true},
        {"fewer pages than counted", two_pages.substr(0, 4096), true},
        {"whole", two_pages, false},
        {"no database", std::string(8192, 'd'), false},
        {"fewer pages than counted, with an empty log", two_pages.substr(0, 4096), true, ""},
        // A checkpoint cut short: the log still holds the pages.
        {"fewer pages than counted, with its log", two_pages.substr(0, 4096), false, std::string(4096, 'w')},
        {"empty, with its log", "", false, std::string(4096, 'w')},
    };
    const fs::path root = fs::temp_directory_path() / ("hl_store_files_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        fs::remove_all(root);
        const fs::path dir = root / "databases" / "indexeddb" / "v1" / "origin" / "hash";
        fs::create_directories(dir);
        std::ofstream(dir / "IndexedDB.sqlite3", std::ios::binary) << c.bytes;
        std::ofstream(dir / "other.sqlite3", std::ios::binary) << "";
        if (std::string(c.name).find("log") != std::string::npos) {
            std::ofstream(dir / "IndexedDB.sqlite3-wal", std::ios::binary) << c.log;
        }
        const auto found = hl::shell::cut_store_files(root.string());
        EXPECT_EQ(found.size(), c.cut ? 1u : 0u) << c.name;
        if (c.cut && !found.empty()) {
            EXPECT_EQ(found[0], (dir / "IndexedDB.sqlite3").string()) << c.name;
        }
    }
    EXPECT_TRUE(hl::shell::cut_store_files((root / "missing").string()).empty());
    fs::remove_all(root);
}

}  // namespace
