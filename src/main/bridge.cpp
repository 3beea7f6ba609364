#include "bridge.hpp"

#include "commands.hpp"

namespace hl {

namespace bridge_detail {

void reject_arg(const Call& call, std::string_view key, std::string_view message) {
    throw ArgError("invalid args `" + std::string(key) + "` for command `" + std::string(call.name) +
                   "`: " + std::string(message));
}

const json::Value* lookup_arg(const Call& call, std::string_view key, bool optional_key) {
    const std::string name(call.name);
    if (std::holds_alternative<RawBytes>(call.payload))
        reject_arg(call, key,
                   "command " + name + " expected a value for key " + std::string(key) +
                       " but the IPC call used a bytes payload");
    const json::Value* v = std::get<json::Value>(call.payload).find(key);
    if (!v && !optional_key) reject_arg(call, key, "command " + name + " missing required key " + std::string(key));
    return v;
}

}  // namespace bridge_detail

std::optional<Answer> dispatch_command(std::string_view name, const Payload& payload, const AppHandle& app) {
    const CommandFn* body = find_command(name);
    if (!body) return std::nullopt;
    Call call{name, payload, app};
    try {
        CommandResult r = (*body)(call);
        return r.ok ? Answer::resolve(std::move(r.text)) : Answer::reject(r.text);
    } catch (const ArgError& e) {
        return Answer::reject(e.what());
    }
}

}  // namespace hl
