// Where one invoke message goes. The window and the test bridge both route
// the page's calls here, and each answers only the window commands itself;
// the other calls both run through answer_command, on their command's lane.
#pragma once

#include "config/app_context.hpp"
#include "config/limits.hpp"
#include "main/commands.hpp"
#include "main/envelope.hpp"
#include "model/app_handle.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hl {

// Answered at once, without running anything: the message is no envelope, or
// the permission table refuses it, or grants a name that is no window command.
struct Refused {
    Answer answer;
};

// One of the command table's window commands, granted: the reader answers it.
struct WindowCall {
    WindowCommand what;
    Envelope call;
};

// Run off the window's loop, in turn, by answer_command on the lane
// lane_of(command) gives: a command of the table, or a name no command has
// (answered "Command {name} not found" there, in its turn).
struct WorkerCall {
    const Command* command;  // null: no command has the name
    Envelope call;
};

using Route = std::variant<Refused, WindowCall, WorkerCall>;

// The route of a message (nullopt: it was no envelope) read by the window
// `window_label`, whose shell commands `permissions` decides.
Route route_invoke(std::optional<Envelope> message, const config::PermissionTable& permissions,
                   std::string_view window_label);

// The route of a message's text: refused "invoke message too large: ..." over
// `max_bytes` (config's kMaxMessageBytes; a test window sets less) before it is read, refused as read_invoke_message refuses
// it, else as route_invoke routes its envelope.
Route route_message(std::string_view text, const config::PermissionTable& permissions,
                    std::string_view window_label, std::uint64_t max_bytes = config::kMaxMessageBytes);

// The refusal of a message over `max_bytes`.
std::string message_too_large_text(std::uint64_t max_bytes = config::kMaxMessageBytes);

// Several calls carried in one message: a JSON array of 1 to kMaxBatchCalls
// strings, each the text of one invoke message. The window's relay sends
// runs of verify calls so, one message for many calls; each text is routed
// and answered as if it had come alone (route_message; an element that is no
// string is refused "invalid invoke message").
inline constexpr size_t kMaxBatchCalls = 256;

// The routes of a batch's calls in order, or the refusal of the whole text:
// too large or not read (as route_message refuses a message), or no array of
// 1 to kMaxBatchCalls elements ("invalid invoke message").
Result<std::vector<Route>> route_batch(std::string_view text, const config::PermissionTable& permissions,
                                       std::string_view window_label,
                                       std::uint64_t max_bytes = config::kMaxMessageBytes);

// The reply to a batch: a JSON array of the calls' reply texts, in order.
std::string batch_reply_json(const std::vector<std::string>& replies);

// The reply the page's invoke reads: {"ok":true,"value":…} or {"ok":false,"value":…}.
std::string reply_json(const Answer& answer);

}  // namespace hl
