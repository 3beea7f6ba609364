// The browser test harness's request handling, apart from its HTTP server:
// the invoke endpoint's answers (routed as in the window; the window's
// dialogs answered as a test needs them) and the page's index.html with the
// host start-up script injected.
#pragma once

#include "config/app_context.hpp"
#include "config/limits.hpp"
#include "main/app.hpp"
#include "main/router.hpp"

#include <cstdint>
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
    // What the page may call of the shell's own commands, as in the window.
    config::PermissionTable permissions = default_permission_table();
};

// Where a call goes, as the window would route it.
Route route_call(std::optional<Envelope> call, const Session& session);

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

// The largest request body read, the window's largest message; a longer one
// is refused before any of it is read.
inline constexpr std::uint64_t kMaxBodyBytes = config::kMaxMessageBytes;

// A connection that has not sent a whole request head this long after the
// request began is closed, so that slow or idle clients cannot hold it.
inline constexpr unsigned kHeadTimeoutSeconds = 10;

// What is known of a request once its head has been read, before its body.
struct RequestHead {
    std::vector<std::string> hosts;    // every Host field line, as sent
    std::vector<std::string> origins;  // every Origin field line
    // Host and port of the target the server answers for: from an
    // absolute-form target when one was sent, else from the Host field.
    std::string target_authority;
    bool chunked = false;                      // a body of unknown length (Transfer-Encoding)
    std::vector<std::string> content_lengths;  // every Content-Length field line, as sent
};

struct Refusal {
    unsigned status;     // HTTP status code
    std::string reason;  // its reason phrase, also the answer's text
};

// Whether the request may be read on: exactly one Host and at most one Origin
// (RFC 9112: more than one Host is a bad request), both naming this server,
// a target that names no other host, and a body of known length within
// `max_body`. A Content-Length must be digits only, and when sent more than
// once the same each time (RFC 9112: a bad request otherwise). The refusal
// otherwise.
std::optional<Refusal> check_request_head(const RequestHead& head, unsigned port,
                                          std::uint64_t max_body = kMaxBodyBytes);

}  // namespace hl::test_bridge
