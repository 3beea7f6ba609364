// The native end of the invoke bridge: one handler for the page's calls.
#pragma once

#include "main/app.hpp"
#include "model/call.hpp"
#include "model/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hl {

// The answer to one call: resolved with a JSON text, or rejected with a JSON value.
struct Answer {
    bool ok = true;
    std::string json;

    static Answer resolve(std::string json_text) { return {true, std::move(json_text)}; }
    static Answer reject(std::string_view error_text) { return {false, json::quote(error_text)}; }
};

// Answers the call when its name is one of the program's commands; nullopt
// otherwise (the shell then answers "Command {name} not found").
std::optional<Answer> dispatch_command(std::string_view name, const Payload& payload, const AppHandle& app);

}  // namespace hl
