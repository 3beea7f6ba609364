// Drives the program's own window from inside: the same shell, page and data
// folders as `hearthlog`, with a hook that runs scripts in the loaded page and
// then closes the window the way a user does.
//
//   shell_probe write KEY VALUE   stores KEY in the page's local storage
//   shell_probe read KEY          prints the stored value (or null)
//   shell_probe bridge FOLDER     runs the invoke cases, prints each, exit 1 on a mismatch
//   shell_probe drop X11_DROP FILE drops FILE on the window once the page has started
//                                 up: the page receives it, and a drop the page leaves
//                                 alone navigates nowhere
#include "model/json.hpp"
#include "probe_support.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

enum class DialogAction { Leave, Ok, Cancel, SaveAccept, SaveCancel };

struct Case {
    std::string script;  // an async function body returning a text
    DialogAction action;
    std::string expected;
};

// `invoke` answered as a text: "ok:<json>" or "err:<json>".
std::string invoke_js(const std::string& cmd, const std::string& args_json) {
    return "return window.__HEARTHLOG_IPC__.invoke(" + hl::json::quote(cmd) + ", " + args_json +
           ").then(v => 'ok:' + JSON.stringify(v), e => 'err:' + JSON.stringify(e));";
}

struct Probe {
    WebKitWebView* view = nullptr;
    GtkWindow* window = nullptr;
    std::vector<Case> cases;
    size_t next = 0;
    int failures = 0;
    std::string output;  // for read
    std::string save_folder;
    guint dialog_timer = 0;
    DialogAction pending_action = DialogAction::Leave;
};

Probe probe;

void run_next();

// The dialog beside the window, once it is visible.
GtkWindow* find_dialog() { return probes::other_window(probe.window, GTK_TYPE_DIALOG, false); }

gboolean answer_dialog(gpointer) {
    static int seen_ticks = 0;
    GtkWindow* dialog = find_dialog();
    if (!dialog || !gtk_widget_get_mapped(GTK_WIDGET(dialog))) return G_SOURCE_CONTINUE;
    // Let the dialog settle (the file chooser loads its folder) before answering.
    if (++seen_ticks < 6) return G_SOURCE_CONTINUE;
    seen_ticks = 0;
    switch (probe.pending_action) {
        case DialogAction::Ok:
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            break;
        case DialogAction::SaveAccept:
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            break;
        default:
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    probe.dialog_timer = 0;
    return G_SOURCE_REMOVE;
}

void run_script(const std::string& body, std::function<void(std::string)> done) {
    probes::run_script(probe.view, body, std::move(done));
}

void close_window() { gtk_window_close(probe.window); }

void run_next() {
    if (probe.next == probe.cases.size()) {
        close_window();
        return;
    }
    const Case& c = probe.cases[probe.next];
    if (find_dialog()) {
        std::printf("FAIL case %zu: a dialog of the case before is still open\n", probe.next);
        ++probe.failures;
    }
    probe.pending_action = c.action;
    if (c.action != DialogAction::Leave) probe.dialog_timer = g_timeout_add(50, answer_dialog, nullptr);
    run_script(c.script, [](std::string text) {
        const Case& c = probe.cases[probe.next];
        bool pass = text == c.expected;
        if (!pass) ++probe.failures;
        std::printf("%s case %zu\n  got:      %s\n", pass ? "PASS" : "FAIL", probe.next, text.c_str());
        if (!pass) std::printf("  expected: %s\n", c.expected.c_str());
        ++probe.next;
        run_next();
    });
}

std::vector<Case> bridge_cases(const std::string& folder) {
    const std::string save_path = folder + "/report.pdf";
    return {
        {"return String(window.__HEARTHLOG_HOST__ === true && typeof window.__HEARTHLOG_IPC__.invoke);",
         DialogAction::Leave, "function"},
        {"return location.origin + location.pathname;", DialogAction::Leave, "hearthlog://app/index.html"},
        // the program's own commands
        {"const v = await window.__HEARTHLOG_IPC__.invoke('engine_advise', {records: [], caseItem: {id: 'c', title: 't'}});"
         " return v.length + ' ' + v.every(a => /^ADV_[0-9]+$/.test(a.id)) + ' ' + new Set(v.map(a => a.id)).size;",
         DialogAction::Leave, "3 true 3"},
        {invoke_js("engine_advise", "{}"), DialogAction::Leave,
         "err:\"invalid args `records` for command `engine_advise`: command engine_advise missing required key "
         "records\""},
        {invoke_js("Engine_advise", "{}"), DialogAction::Leave, "err:\"Command Engine_advise not found\""},
        // the shell's commands and the permission table
        {invoke_js("dialog|open", "{}"), DialogAction::Leave, "err:\"Command dialog|open not allowed by ACL\""},
        {invoke_js("dialog|ask", R"({"message":"m"})"), DialogAction::Leave,
         "err:\"Command dialog|ask not allowed by ACL\""},
        {invoke_js("window|set_title", R"({"value":"x"})"), DialogAction::Leave,
         "err:\"Command window|set_title not allowed by ACL\""},
        {invoke_js("window|close", "{}"), DialogAction::Leave, "err:\"Command window|close not allowed by ACL\""},
        {invoke_js("dialog|message", "{}"), DialogAction::Leave,
         "err:\"invalid args `message` for command `dialog|message`: command dialog|message missing required key "
         "message\""},
        {invoke_js("dialog|message", R"({"message":"안내","kind":"info"})"), DialogAction::Ok, "ok:null"},
        {invoke_js("dialog|confirm", R"({"message":"계속할까요?"})"), DialogAction::Ok, "ok:true"},
        {invoke_js("dialog|confirm", R"({"message":"계속할까요?"})"), DialogAction::Cancel, "ok:false"},
        {"return String(await window.confirm('x'));", DialogAction::Cancel, "false"},
        {invoke_js("dialog|save", R"({"options":{"defaultPath":)" + hl::json::quote(save_path) +
                                      R"(,"filters":[{"name":"PDF","extensions":["pdf"]}]}})"),
         DialogAction::SaveAccept, "ok:" + hl::json::quote(save_path)},
        {invoke_js("dialog|save", R"({"options":{"defaultPath":"x.json"}})"), DialogAction::SaveCancel, "ok:null"},
        {invoke_js("dialog|save", R"({"options":{"filters":"pdf"}})"), DialogAction::Leave,
         "err:\"invalid args `options` for command `dialog|save`: invalid type: string \\\"pdf\\\", expected a "
         "sequence\""},
        // window.alert returns at once and shows the native message box
        {"const r = window.alert('업데이트 완료'); const shown = typeof r;"
         " await new Promise(r => setTimeout(r, 1500)); return shown;",
         DialogAction::Ok, "undefined"},
        // malformed messages get an answer and nothing else happens
        {"return window.webkit.messageHandlers.hearthlog.postMessage(42);", DialogAction::Leave,
         R"({"ok":false,"value":"invalid invoke message"})"},
        {"return window.webkit.messageHandlers.hearthlog.postMessage('{\"cmd\":');", DialogAction::Leave,
         R"({"ok":false,"value":"invalid invoke message"})"},
        {"return window.webkit.messageHandlers.hearthlog.postMessage('{\"payload\":{}}');", DialogAction::Leave,
         R"({"ok":false,"value":"invalid invoke message"})"},
        {"return window.webkit.messageHandlers.hearthlog.postMessage("
         "'{\"cmd\":\"engine_advise\",\"payload\":' + '['.repeat(200000) + ']'.repeat(200000) + '}');",
         DialogAction::Leave, R"({"ok":false,"value":"invalid invoke message"})"},
        // what the page needs of its origin: a secure context with the browser's cryptography
        {"const d = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc'));"
         " return String(isSecureContext) + ' ' + Array.from(new Uint8Array(d)).slice(0, 4).map(b => b.toString(16)).join('');",
         DialogAction::Leave, "true ba7816bf"},
        // navigation away from the application's origin is refused
        {"location.href = 'http://127.0.0.1:9/elsewhere'; await new Promise(r => setTimeout(r, 700));"
         " return location.origin;",
         DialogAction::Leave, "hearthlog://app"},
        {"window.open('http://127.0.0.1:9/popup'); await new Promise(r => setTimeout(r, 300));"
         " return location.origin;",
         DialogAction::Leave, "hearthlog://app"},
        // the page's own files by their types; "/" and unknown paths give the page
        {"const js = document.querySelector('script[type=module]').src;"
         " const css = document.querySelector('link[rel=stylesheet]').href;"
         " const a = await fetch(js, {cache: 'no-store'}); const b = await fetch(css, {cache: 'no-store'});"
         " const c = await fetch('/', {cache: 'no-store'});"
         " return [a.status, a.headers.get('content-type'), b.headers.get('content-type'),"
         " c.headers.get('content-type')].join(' ');",
         DialogAction::Leave, "200 text/javascript text/css text/html"},
        {"const r = await fetch('/no/such/file', {cache: 'no-store'}); const t = await r.text();"
         " return r.headers.get('content-type') + ' ' + t.includes('<div id=\"app\">');",
         DialogAction::Leave, "text/html true"},
    };
}

// ---- drops -------------------------------------------------------------------

struct DropRun {
    std::string tool, file;
    int phase = 0;
    int polls = 0;
};
DropRun drop_run;

void check(bool pass, const std::string& what, const std::string& got) {
    if (!pass) ++probe.failures;
    std::printf("%s %s\n  got:      %s\n", pass ? "PASS" : "FAIL", what.c_str(), got.c_str());
}

void spawn_drop(std::function<void(bool)> done) {
    std::string why = probes::start_with_window(probe.window, drop_run.tool, {drop_run.file}, std::move(done));
    if (!why.empty()) {
        check(false, "starting the drop", why);
        close_window();
    }
}

void poll_dropped() {
    run_script("return String(window.__probeDropped);", [](std::string text) {
        if (text == "null" && ++drop_run.polls < 50) {
            probes::after(100, poll_dropped);
            return;
        }
        const std::string name = std::filesystem::path(drop_run.file).filename().string();
        check(text == "drop " + name + ":복원할 백업", "the page receives the dropped file", text);
        // Second drop: the page leaves it alone, the window must not load the file.
        run_script("window.removeEventListener('dragenter', window.__probeOver, true);"
                   " window.removeEventListener('dragover', window.__probeOver, true);"
                   " window.removeEventListener('drop', window.__probeDrop, true); return 'removed';",
                   [](std::string) {
                       spawn_drop([](bool) {
                           probes::after(1000, [] {
                               run_script("return location.origin + location.pathname;", [](std::string where) {
                                   check(where == "hearthlog://app/index.html", "an unhandled drop loads nothing",
                                         where);
                                   close_window();
                               });
                           });
                       });
                   });
    });
}

// Run at document start: notes when the page's start-up has put the stored
// state in place and drawn it. Until then the page may rebuild the element
// under the pointer in the middle of a drag, and a drop on a replaced element
// never reaches the window's listeners.
constexpr const char* kNoteLoaded = R"JS(
(() => {
  const log = console.log;
  console.log = function noted(...values) {
    if (values[0] === 'state loaded') window.__probeLoaded = true;
    return log.apply(this, values);
  };
})();
)JS";

void start_drop() {
    run_script("for (let i = 0; !window.__probeLoaded; i += 1) {"
               "   if (i === 600) return 'the page did not load its state';"
               "   await new Promise(r => setTimeout(r, 50)); }"
               " window.__probeDropped = null;"
               " window.__probeOver = (e) => { e.preventDefault(); e.stopImmediatePropagation(); };"
               " window.__probeDrop = async (e) => { e.preventDefault(); e.stopImmediatePropagation();"
               "   const f = e.dataTransfer.files[0];"
               "   window.__probeDropped = 'drop ' + (f ? f.name + ':' + await f.text()"
               "     : 'without files, types ' + e.dataTransfer.types.join(',')); };"
               " window.addEventListener('dragenter', window.__probeOver, true);"
               " window.addEventListener('dragover', window.__probeOver, true);"
               " window.addEventListener('drop', window.__probeDrop, true); return 'ready';",
               [](std::string text) {
                   if (text != "ready") {
                       check(false, "the page starts up before the drop", text);
                       close_window();
                       return;
                   }
                   spawn_drop([](bool taken) {
                       if (!taken) check(false, "the window takes the drag", "x11_drop failed");
                       poll_dropped();
                   });
               });
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string mode = argc > 1 ? argv[1] : "";
    std::string key = argc > 2 ? argv[2] : "";
    std::string value = argc > 3 ? argv[3] : "";
    if (!((mode == "write" && argc == 4) || (mode == "read" && argc == 3) || (mode == "bridge" && argc == 3) ||
          (mode == "drop" && argc == 4))) {
        std::fprintf(stderr, "usage: shell_probe write KEY VALUE | read KEY | bridge SAVE_FOLDER | drop X11_DROP FILE\n");
        return 2;
    }
    hl::shell::ShellHooks hooks;
    if (mode == "drop") hooks.start_script = kNoteLoaded;
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        probe.view = view;
        probe.window = window;
        if (mode == "write") {
            run_script("localStorage.setItem(" + hl::json::quote(key) + ", " + hl::json::quote(value) +
                           "); return 'written';",
                       [](std::string text) {
                           std::printf("%s\n", text.c_str());
                           close_window();
                       });
        } else if (mode == "read") {
            run_script("return String(localStorage.getItem(" + hl::json::quote(key) + "));", [](std::string text) {
                probe.output = text;
                close_window();
            });
        } else if (mode == "drop") {
            drop_run.tool = key;
            drop_run.file = value;
            start_drop();
        } else {
            probe.cases = bridge_cases(key);
            run_next();
        }
    };
    probes::run_window(hooks);
    if (mode == "read") std::printf("%s\n", probe.output.c_str());
    return probe.failures == 0 ? 0 : 1;
}
