/*
 * dispatch_command looks up a command's body by name, runs it on a Call, and turns its result into
 * a resolved or rejected Answer. An ArgError thrown while it runs becomes a rejection carrying its
 * message.
 */
#include "main/bridge.hpp"

#include "main/commands.hpp"

namespace hl {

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
