// Runs one of the program's commands by its name: the one way hearthlog-invoke,
// the fuzzer, the window and the test bridge answer a call of the command table.
#pragma once

#include "main/app.hpp"
#include "main/call.hpp"
#include "main/envelope.hpp"
#include "model/json.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hl {

// Answers the call when its name is one of the program's commands that need
// no window; nullopt otherwise (answer_command then answers "Command {name} not found").
std::optional<Answer> dispatch_command(std::string_view name, const Payload& payload, const AppHandle& app);

// Stands in for dispatch_command: the test executables' windows answer some
// commands themselves (ShellHooks::dispatch).
using Dispatch = std::function<std::optional<Answer>(std::string_view, const Payload&, const AppHandle&)>;

// The answer to a call of the program's commands: dispatch_command's (or
// `dispatch`'s, when one is given), or "Command {name} not found".
Answer answer_command(const Envelope& call, const AppHandle& app, const Dispatch& dispatch = nullptr);

// "Command {name} not found": the name is none of the commands.
Answer not_found(std::string_view name);

// "Command {name} not allowed by ACL": the permission table refuses it.
Answer not_allowed(std::string_view name);

}  // namespace hl
