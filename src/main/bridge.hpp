// The native end of the invoke bridge: one handler for the page's calls.
#pragma once

#include "main/app.hpp"
#include "main/call.hpp"
#include "main/envelope.hpp"
#include "model/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hl {

// Answers the call when its name is one of the program's commands that need
// no window; nullopt otherwise (the shell then answers "Command {name} not found").
std::optional<Answer> dispatch_command(std::string_view name, const Payload& payload, const AppHandle& app);

// The answer to a call of the program's commands: dispatch_command's, or
// "Command {name} not found".
Answer answer_command(const Envelope& call, const AppHandle& app);

// "Command {name} not found": the name is none of the commands.
Answer not_found(std::string_view name);

// "Command {name} not allowed by ACL": the permission table refuses it.
Answer not_allowed(std::string_view name);

}  // namespace hl
