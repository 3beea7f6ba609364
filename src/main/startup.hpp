// The program's start: clear the leftover of an update, build the application
// context on a start-up thread of its own, then hand over to the window shell.
#pragma once

#include "config/app_context.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

namespace hl::startup {

inline constexpr int kFatalExitCode = 101;
inline constexpr std::size_t kStartupStackSize = 8u * 1024u * 1024u;

// The running executable's full path, as the operating system reports it.
std::optional<std::filesystem::path> running_executable();

// The executable's path with its extension replaced by "exe.old"
// ("hearthlog" gives "hearthlog.exe.old", "hearthlog.exe" the same).
std::filesystem::path leftover_path(const std::filesystem::path& executable);

// Deletes the leftover file beside the executable, if there is one. Every
// failure is ignored; a folder of that name is left alone.
void remove_leftover(const std::optional<std::filesystem::path>& executable);

using ContextBuilder = std::function<Result<config::AppContext>()>;

// Runs `build` on a thread with an 8 MiB stack and returns the context it made.
// When the thread cannot be created, or `build` fails or throws, the reason
// goes to standard error and the process ends with exit code 101.
config::AppContext build_context_on_thread(const ContextBuilder& build);

struct Steps {
    std::optional<std::filesystem::path> executable;
    ContextBuilder build_context;
    // Builds the application and runs its event loop until the window closes;
    // fails (or throws) when that cannot be done.
    std::function<Result<void>(config::AppContext)> run;
};

// The start-up, in order: leftover, context on its thread, the shell. Returns
// the process exit code when the shell's loop has ended; fatal stops end the
// process with exit code 101.
int app_main(const Steps& steps);

}  // namespace hl::startup
