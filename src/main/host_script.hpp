// The start-up script that the shell runs in the page before the page's own
// script: it sets the host flag and defines the invoke entry.
//
//   window.__HEARTHLOG_HOST__ === true
//   window.__HEARTHLOG_IPC__.invoke(cmd, args = {}, options) -> Promise
//     resolves with the answer's JSON value, rejects with the error value
//     (a string for every rejection the program makes).
//
// The shell's own commands go through the same entry, by name:
//   "dialog|save"    {options: {defaultPath, filters: [{name, extensions}]}} -> path or null
//   "dialog|message" {message, title?, kind?} -> null
//   "dialog|confirm" {message, title?, kind?} -> boolean
//   "drop|files"     {} -> [{name, type, size, url?}], the files of the last
//                    drop from outside the program (window shell only), taken once;
//                    url serves a file's bytes once (files up to 500 MB only)
// window.alert becomes an un-awaited "dialog|message" call and window.confirm an
// async function that returns a promise of the "dialog|confirm" answer.
#pragma once

#include <cstdint>
#include <string>

namespace hl {

enum class HostTransport {
    // The window: the script message handler "hearthlog", which replies, is
    // in the host's own script world (host_relay_script) of the top frame;
    // the page's world reaches it through events on its window.
    WebKitMessage,
    HttpPost,       // POST /__hearthlog/invoke on the page's own origin (test harness)
};

std::string host_start_script(HostTransport transport);

// The window's relay, run in the host's script world of the top frame only.
// It sends a run of verify calls made in one turn of the page's loop as one
// message to the handler kBatchHandler, a JSON list of their texts (at most
// 32 calls, 4 MiB of text); each call still gets its own reply.
// Messages longer than `max_message_bytes` characters it refuses unsent.
std::string host_relay_script(std::uint64_t max_message_bytes);

// The script message handlers: one call a message, and several in one.
inline constexpr const char* kCallHandler = "hearthlog";
inline constexpr const char* kBatchHandler = "hearthlogBatch";

}  // namespace hl
