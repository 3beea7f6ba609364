// The command table: every command the page may call that this program
// answers, named once, with its lane, whether it needs the window and its body.
// The permission table, the shell, the command worker, the dispatcher, the
// test bridge, hearthlog-invoke and the fuzzer all read it.
#pragma once

#include "model/call.hpp"

#include <span>
#include <string_view>

namespace hl {

// A command body: decodes its arguments from the call (rejecting the call when they
// do not decode) and runs.
using CommandFn = Answer (*)(const Call&);

// The thread a command runs on: the update check has one of its own, so that a
// slow download never holds the other commands.
enum class Lane { commands, update };

// What a command that needs the window is; the shell answers it on the window's
// loop (and the test bridge stands in for it).
enum class WindowCommand { none, save_dialog, message_dialog, confirm_dialog, dropped_files };

struct Command {
    std::string_view name;
    Lane lane = Lane::commands;
    WindowCommand window = WindowCommand::none;  // none: the body answers, off the window's loop
    CommandFn body = nullptr;                    // only when window is none

    bool needs_window() const { return window != WindowCommand::none; }
};

// Every command, in the table's order.
std::span<const Command> command_table();

// The command of that exact name (bytes compared, no folding), or null.
const Command* find_command(std::string_view name);

}  // namespace hl
