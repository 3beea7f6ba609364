// The browser test harness's request handling, apart from its HTTP server:
// the invoke endpoint's answers (program commands through dispatch_command,
// shell dialogs answered as a test needs them) and the page's index.html with
// the host start-up script injected.
#pragma once

#include "app.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hl::test_bridge {

struct Session {
    // Folder that save dialogs answer with; none: they answer null.
    std::optional<std::filesystem::path> save_dir;
    // Every shell dialog asked, as {"cmd":...,"payload":...} JSON texts.
    std::vector<std::string> dialogs;
};

// Body {"cmd": name, "payload": args} -> reply {"ok": bool, "value": json}.
std::string answer_invoke(std::string_view body, Session& session, const AppHandle& app);

// The recorded dialogs as one JSON array.
std::string dialogs_json(const Session& session);

// The page with `script` in an inline script element at the start of its head
// (before the page's own script); at the start of the text when it has no head.
std::string inject_start_script(std::string_view html, std::string_view script);

// The file name part of a proposed save path, with characters that could leave
// the folder dropped; empty when nothing usable is left.
std::string proposed_file_name(std::string_view default_path);

// Whether a request may be served: its Host names this loopback server
// (127.0.0.1 or localhost with `port`), and an Origin, when sent, is this
// server's own. Pages of other sites reaching the port by a rebound host
// name or a cross-site form are refused.
bool request_allowed(std::string_view host, std::string_view origin, unsigned port);

}  // namespace hl::test_bridge
