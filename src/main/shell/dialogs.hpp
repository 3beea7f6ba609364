// The shell's own dialog commands: save-file, message and confirm.
#pragma once

#include "main/bridge.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace hl::shell {

// Answers the call exactly once, possibly after the dialog has closed.
using Reply = std::function<void(const Answer&)>;

// Opens the dialog of `key` ("dialog|save", "dialog|message", "dialog|confirm")
// for `parent`; malformed arguments are rejected at once.
void run_dialog_command(std::string_view key, const Call& call, GtkWindow* parent, Reply reply);

}  // namespace hl::shell
