// What the window probes share: the program's own window with the probe's
// hooks, scripts run in its page, and the helpers they drive the window with.
#pragma once

#include "main/shell/shell.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace probes {

// The whole file; nothing (and a line on standard error) when it cannot be read.
std::optional<std::string> read_text(const std::string& path);

// Runs the program's window, with its context, handle and page, until it is
// closed. Probes open windows on purpose, any number at once, unless one asks
// for the program's own guard.
void run_window(const hl::shell::ShellHooks& hooks,
                hl::shell::Instances instances = hl::shell::Instances::Many);

// Runs `body` as the body of an async function in the page and hands `done`
// its answer as a text, or "script failed: <why>". `args`, a floating
// a{sv} variant, gives the function's arguments by name. `world` names a
// script world other than the page's own.
void run_script(WebKitWebView* view, const std::string& body, std::function<void(std::string)> done,
                GVariant* args = nullptr, const char* world = nullptr);

// Runs `fn` once, `ms` milliseconds from now, in the window's loop.
void after(guint ms, std::function<void()> fn);

// The last top-level window other than `main` that is a `type` and shown:
// mapped, or with `mapped` false, only visible.
GtkWindow* other_window(GtkWindow* main, GType type, bool mapped = true);

// Starts `tool` with the X id of `window` and then `args`; `done` learns
// whether it ended with status 0. Answers why it could not be started, or ""
// once it runs.
std::string start_with_window(GtkWindow* window, const std::string& tool, const std::vector<std::string>& args,
                              std::function<void(bool)> done);

// From now on answers every save dialog shown beside `main` as a user
// pressing "Save" would: the name the page proposed, in `folder`. Each
// proposed name is printed as "proposed: NAME".
void answer_save_dialogs(GtkWindow* main, const std::string& folder);

}  // namespace probes
