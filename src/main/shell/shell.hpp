// The desktop shell: one GTK window holding a WebKit web view that shows the
// embedded page from the application's own origin and carries its invoke calls.
#pragma once

#include "main/app.hpp"
#include "config/app_context.hpp"
#include "config/limits.hpp"
#include "main/dispatch.hpp"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hl::shell {

inline constexpr const char* kScheme = "hearthlog";
inline constexpr const char* kHost = "app";
// The script world of the host's relay, the only world with the message handler.
inline constexpr const char* kHostWorld = "hearthlog-host";

// "hearthlog://app/<path>"
std::string app_url(std::string_view path);

// True for an address of the application's own origin.
bool is_app_origin(const char* uri);

// Tells the shell's loop: built for the test executables that drive the same
// window the program shows; the program itself passes none.
struct ShellHooks {
    std::function<void(WebKitWebView*, GtkWindow*)> page_loaded;  // first finished load
    // Answers the program's commands in place of dispatch_command (through
    // answer_command, as without it); runs on the command thread.
    Dispatch dispatch;
    std::string start_script;  // run in the page at document start, after the host's own script
    // Run at document end in the page's world of every frame, of any origin:
    // stands for a frame's own script.
    std::string frame_script;
    // The largest invoke message read; a test window sets less than the
    // program's, to try the limit with small texts.
    std::uint64_t max_message_bytes = config::kMaxMessageBytes;
};

// How many programs may run on one profile (the per-user data folders).
enum class Instances {
    // One: a second start brings the running window to the front (through
    // the session bus) or, without a bus, says that the program is running,
    // and returns at once. The program itself.
    OnePerProfile,
    // Any number: the test executables, which open windows on purpose.
    Many,
};

// Creates the window from the context, runs the event loop until the window is
// closed and returns. Fails ("cannot open the display", "no embedded page")
// when the window cannot be made; returns at once when another program holds
// the profile.
// The program's commands run on a thread of their own, one at a time (the
// update check on one more thread, apart from the others); closing
// the window drops the calls still queued and ends the process at once when
// the running one does not end within a few seconds. SIGTERM, SIGINT and
// SIGHUP close the window as the user does.
Result<void> run_shell(const config::AppContext& context, const AppHandle& app, const ShellHooks& hooks, Instances instances);

}  // namespace hl::shell
