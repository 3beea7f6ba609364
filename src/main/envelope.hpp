// One invoke message as the page sends it: {"cmd": NAME, "payload": VALUE}.
// The window, the browser test bridge and the fuzzer read it here.
#pragma once

#include "main/call.hpp"
#include "model/json.hpp"
#include "model/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace hl {

struct Envelope {
    std::string cmd;
    Payload payload;  // an empty object when the message has none; null stays null
};

// The rejection of a message that is not an envelope.
inline constexpr std::string_view kInvalidEnvelope = "invalid invoke message";

// The envelope of a parsed message: an object whose "cmd" is a string;
// nullopt otherwise. Other keys are ignored.
std::optional<Envelope> read_envelope(json::Value message);

// The same from the message's JSON text.
std::optional<Envelope> parse_envelope(std::string_view text);

// The same, or the text the message is refused with: kInvalidEnvelope, and
// for a text over the reader's bound of values (json::kMaxValues),
// kInvalidEnvelope, ": " and the reader's "too many values: ...".
Result<Envelope> read_invoke_message(std::string_view text);

}  // namespace hl
