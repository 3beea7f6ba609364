// The shell's own dialog commands: save-file, message and confirm.
#pragma once

#include "main/bridge.hpp"
#include "main/commands.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace hl::shell {

// Answers the call exactly once, possibly after the dialog has closed.
using Reply = std::function<void(const Answer&)>;

// Opens the dialog (the command table's save, message or confirm dialog) for
// `parent`; malformed arguments are rejected at once, and a command that is no
// dialog is answered "Command {name} not found".
void run_dialog_command(WindowCommand dialog, const Call& call, GtkWindow* parent, Reply reply);

}  // namespace hl::shell
