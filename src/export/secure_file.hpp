// Small file helpers for the key store and the exports: owner-only folders,
// whole-or-nothing creation of a file that must never be replaced, and
// whole-or-nothing replacing of an export file.
#pragma once

#include "model/result.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace hl::securefile {

// Creates `dir` and its missing parents with `mode` (less the umask); an
// existing folder is fine. Fails with the error number.
Result<void, int> make_dirs(const std::string& dir, mode_t mode);

// make_dirs with mode 0700. Fails with the system's error text.
Result<void> make_private_dirs(const std::string& dir);

// Writes every byte, repeating interrupted writes; a write that takes no
// bytes is a failure. Fails with the error number.
Result<void, int> write_all(int fd, std::string_view bytes);

// Writes `bytes` to a temporary file (mode 0600) beside `path`, flushes it,
// then moves it into place only when no file is at `path`. Never replaces an
// existing file; never leaves a partly written file at `path`. Gives whether
// the file was made (false: one was there already, left as it was), or the
// system's error text.
Result<bool> create_exclusive(const std::string& path, std::string_view bytes);

// Writes `bytes` to a temporary file (mode 0600) beside `path`, flushes it,
// then renames it over whatever file or link has that name (a link is
// replaced, never written through; a folder fails). Fails with the system's
// error text; nothing partly written is left at `path`.
Result<void> replace_entry(const std::string& path, std::string_view bytes);

// Why replace_file failed.
struct ReplaceError {
    int error = 0;        // the error number of the step that failed
    bool opened = false;  // whether a file to write into could be made or opened
};

// The error number replace_file gives for a target that is neither a
// regular file nor a folder (a pipe, a socket, a device).
inline constexpr int kNotRegularFile = ENXIO;

// Writes `bytes` to `path` whole or not at all: into a new file beside it
// (named `temp_prefix` and random digits, with the replaced file's
// permissions), flushed, then renamed over it, so a failed write keeps the
// file that was there. A link is written through. A folder at `path` fails
// with EISDIR; a pipe, socket or device fails with kNotRegularFile and is
// never opened; a read-only file stays and fails; a writable file in a folder
// that takes no new files is overwritten in place, opened without waiting.
Result<void, ReplaceError> replace_file(const std::string& path, std::string_view bytes, std::string_view temp_prefix);

// The whole file's bytes, or the system's error text.
Result<std::string> read_all(const std::string& path);

// The text read_small_file fails with for something that is not a regular
// file (a pipe, a socket, a device).
inline constexpr const char* kNotRegularFileText = "Not a regular file";

// The bytes of a regular file of at most `limit` bytes (a link to one is
// followed), or the system's error text. The open never waits: a pipe,
// socket or device fails with kNotRegularFileText unread, a folder with
// "Is a directory", a larger file with "File too large".
Result<std::string> read_small_file(const std::string& path, size_t limit);

// The user's home folder ($HOME when absolute, else the account's entry), or empty.
std::string home_dir();

}  // namespace hl::securefile
