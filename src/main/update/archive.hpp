// Release assets packed in archives: which kind, and the program taken out of a zip.
#pragma once

#include "model/result.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace hl::update {

enum class ArchiveKind { bare, zip, tar };

// By the name's ending and the first bytes.
ArchiveKind archive_kind(const std::string& name, std::string_view bytes);

// The bytes of the entry named `entry_name`, at most `limit`; a ZipError otherwise.
Result<std::string> extract_from_zip(const std::filesystem::path& archive, const std::string& entry_name,
                                     std::size_t limit);

}  // namespace hl::update
