/*
 * Finds a call's name in the command table and runs its body, unless a given Dispatch answers
 * instead. A name with no body becomes not_found's rejection.
 */
#include "main/dispatch.hpp"

#include "main/commands.hpp"

namespace hl {

std::optional<Answer> dispatch_command(std::string_view name, const Payload& payload, const AppHandle& app) {
    // The window's commands have no body here: only the shell answers them.
    const Command* command = find_command(name);
    if (!command || !command->body) return std::nullopt;
    Call call{name, payload, app};
    return command->body(call);
}

Answer answer_command(const Envelope& call, const AppHandle& app, const Dispatch& dispatch) {
    // A given dispatch replaces the table lookup entirely, and its nullopt also ends in not_found.
    auto answer = dispatch ? dispatch(call.cmd, call.payload, app) : dispatch_command(call.cmd, call.payload, app);
    return answer ? std::move(*answer) : not_found(call.cmd);
}

Answer not_found(std::string_view name) { return Answer::reject("Command " + std::string(name) + " not found"); }

Answer not_allowed(std::string_view name) {
    return Answer::reject("Command " + std::string(name) + " not allowed by ACL");
}

}  // namespace hl
