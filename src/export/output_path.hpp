// Where an export lands: the final path from the save dialog's choice, and its folder.
#pragma once

#include "export/secure_file.hpp"
#include "model/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hl::exportfs {

// The text without leading and trailing Unicode white space (White_Space
// property). Bytes that are not UTF-8 are kept as they are and end trimming.
std::string trim_white_space(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view text);

// The path text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// The error text for a path that holds a NUL byte, which the system would cut short.
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

// The trimmed file name with its extension set to `extension` (kept when it
// already matches, ASCII case folded); fails when no file name was given.
Result<std::string> resolve_output_path(const std::optional<std::string>& file_name, std::string_view extension);

// resolve_output_path for an export: a path that is not absolute would land
// wherever the program happens to run, and fails like a missing file name.
Result<std::string> resolve_full_output_path(const std::optional<std::string>& file_name, std::string_view extension);

// What an export may not write to: fails with the system-style text for a
// target that exists and, links followed, is a folder ("Is a directory") or
// another thing that is not a regular file (kNotRegularFile), and for a name
// too long for the system ("File name too long"). Succeeds when the target is
// a regular file or does not exist. The target is looked at, never opened.
inline constexpr const char* kNotRegularFile = securefile::kNotRegularFileText;
Result<void> check_output_target(const std::string& path);

// Creates the folder that will hold `path`, with every missing parent, or
// fails with the error text; a folder name holding a NUL byte is refused.
Result<void> ensure_output_dir(const std::string& path);

}  // namespace hl::exportfs
