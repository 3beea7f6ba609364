/*
 * Answers the browser test harness's requests the way the window would. An invoke body is routed
 * with the session's permission table: refusals are answered as they are, worker commands go to
 * the command dispatcher, and the window's dialog commands are recorded in the session and given
 * fixed answers. The session's dialogs list is the shared state here: answer_invoke appends to it
 * and dialogs_json reads it back. check_request_head vets a request's head before any body is
 * read, and inject_start_script puts the host script into the served page.
 */
#include "main/test_bridge.hpp"

#include "main/dispatch.hpp"
#include "main/window_requests.hpp"
#include "model/json.hpp"

#include <algorithm>
#include <cctype>

namespace hl::test_bridge {

namespace {

// Stores the call as one {"cmd","payload"} JSON text, in the order the dialogs were asked, and
// returns a copy of it; dialogs_json later joins these texts unchanged.
std::string record(Session& session, std::string_view cmd, const json::Value& payload) {
    json::Writer w;
    w.begin_object().key("cmd").string(cmd).key("payload").value(payload).end_object();
    session.dialogs.push_back(w.str());
    return session.dialogs.back();
}

// Answers a save dialog with a JSON value: the literal null when the session has no save folder,
// else the quoted path of that folder joined with the cleaned name. E.g. defaultPath
// "../x/report.csv" with save_dir /tmp/s gives "/tmp/s/report.csv", and a defaultPath of ".." or
// none gives "/tmp/s/untitled".
std::string save_path(const Session& session, const SaveDialogOptions& options) {
    if (!session.save_dir) return "null";
    std::string name = proposed_file_name(options.defaultPath.value_or(""));
    if (name.empty()) name = "untitled";
    return json::quote((*session.save_dir / name).string());
}

// The shell's own commands that need the window: the payload decoded as the
// window decodes it, the user's answer stood in as a test needs it.
Answer answer_window_call(const WindowCall& route, Session& session, const AppHandle& app) {
    const std::string& name = route.call.cmd;
    // Decoding as the window does means a payload the window would reject is rejected here too,
    // and nothing is recorded for it.
    auto request = decode_window_request(route.what, Call{name, route.call.payload, app});
    if (!request) return Answer::reject(request.error());
    // The payload may be held in another form than a parsed JSON value; only a JSON value can be
    // recorded, so any other form is answered as an unknown command.
    const auto* value = std::get_if<json::Value>(&route.call.payload);
    if (!value) return not_found(name);
    switch (route.what) {
        case WindowCommand::save_dialog:
            record(session, name, *value);
            // Uses the decoded options, so the proposed name comes from the same defaultPath the
            // window would have read.
            return Answer::resolve(save_path(session, std::get<SaveDialogRequest>(request.value()).options));
        case WindowCommand::message_dialog:
            record(session, name, *value);
            return Answer::resolve("null");
        case WindowCommand::confirm_dialog:
            record(session, name, *value);
            return Answer::resolve("true");
        default:
            return not_found(name);  // the dropped files: there is no window to drop them on
    }
}

}  // namespace

bool request_allowed(std::string_view host, std::string_view origin, unsigned port) {
    const std::string p = std::to_string(port);
    const std::string hosts[] = {"127.0.0.1:" + p, "localhost:" + p};
    bool host_ok = false;
    for (const auto& h : hosts) host_ok = host_ok || host == h;
    if (!host_ok) return false;
    // An empty origin here means none was sent; check_request_head refuses a sent but empty Origin
    // before calling this.
    if (origin.empty()) return true;
    for (const auto& h : hosts) {
        if (origin == "http://" + h) return true;
    }
    return false;
}

std::optional<Refusal> check_request_head(const RequestHead& head, unsigned port, std::uint64_t max_body) {
    // Zero or several Host lines are a bad request before any name is checked.
    if (head.hosts.size() != 1) return Refusal{400, "Bad Request"};
    if (head.origins.size() > 1) return Refusal{400, "Bad Request"};
    const std::string_view origin = head.origins.empty() ? std::string_view() : head.origins.front();
    // An empty Origin field is still an origin, and not this server's.
    if (!head.origins.empty() && origin.empty()) return Refusal{403, "Forbidden"};
    if (!request_allowed(head.hosts.front(), origin, port)) return Refusal{403, "Forbidden"};
    // The target's authority is checked on its own, with no origin, so an absolute-form target
    // naming another host is refused even when Host names this server.
    if (!request_allowed(head.target_authority, "", port)) return Refusal{403, "Forbidden"};
    // 1*DIGIT, the same in every field; no sign, blank, list or other text.
    const std::string* length = nullptr;
    // Lines are compared as text: "10" and "010" differ and are refused even though they name the
    // same number.
    for (const std::string& field : head.content_lengths) {
        if (field.empty() || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Refusal{400, "Bad Request"};
        if (length && *length != field) return Refusal{400, "Bad Request"};
        length = &field;
    }
    // Tested after the Content-Length lines, so a malformed length reports 400 even when the body
    // is chunked.
    if (head.chunked) return Refusal{411, "Length Required"};
    if (length) {
        std::string_view digits(*length);
        // Leading zeros are stripped and the digits compared with max_body's decimal text without
        // converting, so no length can overflow: a longer text is larger, an equally long one
        // compares by bytes. E.g. max_body 1000 against "0001001" gives "1001", same length and
        // greater, so 413; "0000" leaves an empty text, which passes.
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
        const std::string cap = std::to_string(max_body);
        if (digits.size() > cap.size() || (digits.size() == cap.size() && digits > cap))
            return Refusal{413, "Content Too Large"};
    }
    return std::nullopt;
}

// Keeps what follows the last slash or backslash, then drops NUL, colon and every byte below 0x20.
// E.g. "a\b:c.txt" gives "bc.txt", and a path ending in a slash gives an empty name.
std::string proposed_file_name(std::string_view default_path) {
    std::string_view name = default_path;
    auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string out;
    for (char c : name) {
        if (c == '\0' || c == ':' || (static_cast<unsigned char>(c) < 0x20)) continue;
        out.push_back(c);
    }
    // "." and ".." would name the folder itself or its parent, so they become empty and the caller
    // picks its own name.
    if (out == "." || out == "..") out.clear();
    return out;
}

Route route_call(std::optional<Envelope> call, const Session& session) {
    // The page stands for the window the grant is bound to, as in the shell.
    return route_invoke(std::move(call), session.permissions, session.permissions.window);
}

// route_message parses the body and routes it in one step; anything neither refused nor a worker
// call is taken as a window call. Every answer is wrapped by reply_json into the {"ok","value"}
// reply.
std::string answer_invoke(std::string_view body, Session& session, const AppHandle& app) {
    const Route route = route_message(body, session.permissions, session.permissions.window);
    if (const auto* refused = std::get_if<Refused>(&route)) return reply_json(refused->answer);
    if (const auto* work = std::get_if<WorkerCall>(&route)) return reply_json(answer_command(work->call, app));
    return reply_json(answer_window_call(std::get<WindowCall>(route), session, app));
}

// The stored texts are already JSON, so they are joined with commas without re-encoding; no
// dialogs gives "[]".
std::string dialogs_json(const Session& session) {
    std::string s = "[";
    for (size_t i = 0; i < session.dialogs.size(); ++i) {
        if (i) s += ",";
        s += session.dialogs[i];
    }
    s += "]";
    return s;
}

std::string inject_start_script(std::string_view html, std::string_view script) {
    // A "</script" inside the script would end the element early.
    std::string safe;
    safe.reserve(script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        // Every "</" becomes "<\/", which reads as the same text inside a JavaScript string but
        // cannot close the element; this is wider than "</script", so "</div>" in the script is
        // changed too.
        if (script[i] == '<' && i + 1 < script.size() && script[i + 1] == '/') {
            safe += "<\\/";
            ++i;
            continue;
        }
        safe.push_back(script[i]);
    }
    std::string element = "<script>" + safe + "</script>";
    // The tag is searched for in a lowercased copy so "<HEAD>" is found; the copy has the same
    // length, so its positions cut the original text.
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t at = 0;
    // The element goes right after the '>' that closes the first "<head" tag, or at offset 0 when
    // there is none. E.g. "<html><head><title>" puts it at offset 12, right after "<head>".
    size_t head = lower.find("<head");
    if (head != std::string::npos) {
        size_t close = lower.find('>', head);
        if (close != std::string::npos) at = close + 1;
    }
    std::string out(html.substr(0, at));
    out += element;
    out += html.substr(at);
    return out;
}

}  // namespace hl::test_bridge
