// The download's own temporary folder, removed with everything in it.
#pragma once

#include "main/update/update.hpp"
#include "model/result.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace hl::update {

struct TempDir {
    std::filesystem::path path;
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// A new folder under the configured root (the system's when none), or an IoError.
Result<void> make_temp_dir(const Config& c, TempDir& dir);

// Writes the bytes whole, or an IoError.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace hl::update
