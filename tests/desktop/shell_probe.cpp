// Drives the program's own window from inside: the same shell, page and data
// folders as `hearthlog`, with a hook that runs scripts in the loaded page and
// then closes the window the way a user does.
//
//   shell_probe bridge FOLDER     runs the invoke cases, prints each, exit 1 on a mismatch
//   shell_probe drop X11_DROP FILE drops FILE on the window once the page has started
//                                 up: the page receives it, and a drop the page leaves
//                                 alone navigates nowhere
#include "model/json.hpp"
#include "probe_support.hpp"

#include "../support/window_envelopes.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class DialogAction { Leave, Ok, Cancel, SaveAccept, SaveCancel };

// The largest message the probe's window reads: less than the program's, so
// that the limit is tried with texts of a few megabytes.
constexpr std::uint64_t kMessageBytes = 8u << 20;

struct Case {
    std::string script;  // an async function body returning a text
    DialogAction action;
    std::string expected;
    const char* world = nullptr;  // the page's own world unless named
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

void run_script(const std::string& body, std::function<void(std::string)> done, const char* world = nullptr) {
    probes::run_script(probe.view, body, std::move(done), nullptr, world);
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
    }, c.world);
}

// Run at document end in every frame of the page's world, whatever its
// origin, in place of a frame's own script (the page's policy keeps inline
// script out of the frames): tries each way to a command, and tells the
// page which got through. A frame of the page's own origin is the page by
// the web's rules, so only the frame's own entries are tried there.
constexpr const char* kFrameScript = R"JS(
(() => {
  if (window === window.top || !String(window.name).startsWith('probe-')) return;
  const label = 'frame-' + window.name;
  const sign = JSON.stringify({ cmd: 'sign_integrity_payload', payload: { args: { payload: 'x', label } } });
  const tries = [];
  const attempt = async (name, fn) => {
    try {
      const none = new Promise((resolve) => setTimeout(() => resolve(none), 1500));
      tries.push(`${name}=${(await Promise.race([Promise.resolve().then(fn), none])) === none ? 'none' : 'answered'}`);
    } catch (e) {
      tries.push(`${name}=refused`);
    }
  };
  (async () => {
    await attempt('handler', () => window.webkit.messageHandlers.hearthlog.postMessage(sign));
    await attempt('ipc', () => window.__HEARTHLOG_IPC__.invoke('get_device_signer_info', {}));
    let foreign = false;
    try { void window.parent.document.title; } catch (e) { foreign = true; }
    if (foreign) {
      await attempt('parent-ipc', () => window.parent.__HEARTHLOG_IPC__.invoke('sign_integrity_payload',
        { args: { payload: 'x', label } }));
      await attempt('parent-event', () => window.parent.dispatchEvent(
        new CustomEvent('hearthlog:call', { detail: `1:${sign}` })));
    }
    // A call in the shape the relay takes, posted to the page: nothing takes it.
    window.parent.postMessage(`1:${sign}`, '*');
    window.parent.postMessage(`probe:${window.name}:${tries.join(' ')}`, '*');
  })();
})();
)JS";

// The page makes a sandboxed srcdoc frame, a srcdoc frame and a data: frame,
// each with an inline script of its own, and gathers what the frames tell.
constexpr const char* kFramesCase = R"JS(
const told = {};
const finished = new Set();
const listen = (event) => {
  const text = typeof event.data === 'string' ? event.data : '';
  const m = /^(probe|inline):(probe-[a-z]+):?(.*)$/.exec(text);
  if (m) told[m[2]] = (told[m[2]] ? told[m[2]] + ' ' : '') + (m[1] === 'inline' ? 'inline-ran' : m[3]);
  if (m && m[1] === 'probe') finished.add(m[2]);
};
window.addEventListener('message', listen);
const inline = (name) => `<p>${name}</p><script>parent.postMessage('inline:${name}', '*')<\/script>`;
const frames = [
  ['probe-sandboxed', (f) => { f.sandbox = 'allow-scripts'; f.srcdoc = inline('probe-sandboxed'); }],
  ['probe-srcdoc', (f) => { f.srcdoc = inline('probe-srcdoc'); }],
  ['probe-data', (f) => { f.src = 'data:text/html,' + encodeURIComponent(inline('probe-data')); }],
].map(([name, set]) => {
  const f = document.createElement('iframe');
  f.name = name;
  set(f);
  document.body.appendChild(f);
  return f;
});
// The frames whose script runs tell once they are done (a minute at most on a
// busy machine); each frame gets six seconds at least to tell anything.
const started = Date.now();
while (!(finished.has('probe-sandboxed') && finished.has('probe-srcdoc')) && Date.now() - started < 60000) {
  await new Promise((r) => setTimeout(r, 50));
}
await new Promise((r) => setTimeout(r, Math.max(0, 6000 - (Date.now() - started))));
window.removeEventListener('message', listen);
frames.forEach((f) => f.remove());
const own = await window.__HEARTHLOG_IPC__.invoke('sign_integrity_payload', { args: { payload: 'page', label: 'page' } });
const names = ['probe-data', 'probe-sandboxed', 'probe-srcdoc'];
return names.map((n) => `${n}: ${told[n] || 'none'}`).join(' | ')
  + ` | own: ${own && typeof own === 'object' && Object.keys(own).length > 0 ? 'signed' : JSON.stringify(own)}`;
)JS";

// The page's policy is in force: its directives, inline script and style
// refused (markup style attributes too, while the page's own style changes
// through the element's style hold), the report styles let in by their
// digest, and the page's picture and sample pack still load.
constexpr const char* kPolicyCase = R"JS(
const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
const policy = (meta && meta.content) || '';
const directives = policy.split(';').map((d) => d.trim()).filter(Boolean)
  .map((d) => d.replace(/'sha256-[^']+'/g, "'sha256-…'")).join('; ');
const refused = [];
document.addEventListener('securitypolicyviolation', (e) => refused.push(e.effectiveDirective));
const script = document.createElement('script');
script.textContent = 'window.__probeInline = true;';
document.head.appendChild(script);
const style = document.createElement('style');
style.textContent = '#probeBox { height: 9px; }';
document.head.appendChild(style);
const holder = document.createElement('div');
holder.innerHTML = '<div id="probeBox" style="width:77px"></div>';
document.body.appendChild(holder);
const box = holder.firstChild;
// The refusals are told by events (a minute at most on a busy machine).
for (const until = Date.now() + 60000; new Set(refused).size < 3 && Date.now() < until;) {
  await new Promise((r) => setTimeout(r, 50));
}
const fromMarkup = getComputedStyle(box).width === '77px';
const fromSheet = getComputedStyle(box).height === '9px';
box.style.width = '55px';
const fromScript = getComputedStyle(box).width === '55px';
holder.remove();
style.remove();
const paper = document.getElementById('paperStyles');
const pic = document.querySelector('img.homeFeedImage');
if (pic && !pic.complete) await new Promise((r) => { pic.onload = r; pic.onerror = r; });
const js = await (await fetch(document.querySelector('script[type=module]').src)).text();
const pack = (/["'`](\/assets\/sample_pack[^"'`]+\.json)["'`]/.exec(js) || [])[1] || '';
const packOk = pack ? (await fetch(pack, { cache: 'no-store' })).ok : false;
return [
  directives,
  `inline script ran: ${window.__probeInline === true}`,
  `markup style applied: ${fromMarkup}`, `style element applied: ${fromSheet}`,
  `element style applied: ${fromScript}`,
  `report styles: ${Boolean(paper && paper.sheet && paper.sheet.cssRules.length > 0)}`,
  `picture: ${Boolean(pic && pic.naturalWidth > 0)}`, `sample pack: ${packOk}`,
  `refused: ${[...new Set(refused)].sort().join(',')}`,
].join(' | ');
)JS";

const std::string kPolicyExpected =
    "default-src 'none'; script-src 'self'; style-src 'self' 'sha256-…'; img-src 'self' data:; font-src 'self'; "
    "connect-src 'self'; frame-src 'none'; child-src 'none'; worker-src 'none'; object-src 'none'; "
    "form-action 'none'; base-uri 'none' | inline script ran: false | markup style applied: false | style element applied: false | "
    "element style applied: true | "
    "report styles: true | picture: true | sample pack: true | refused: script-src-elem,style-src-attr,style-src-elem";

std::vector<Case> bridge_cases(const std::string& folder) {
    const std::string save_path = folder + "/report.pdf";
    std::vector<Case> cases = {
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
        // malformed messages get an answer and nothing else happens (the
        // handler is in the host's world alone)
        {"return typeof window.webkit?.messageHandlers?.hearthlog;", DialogAction::Leave, "undefined"},
        {"return window.webkit.messageHandlers.hearthlog.postMessage(42);", DialogAction::Leave,
         R"({"ok":false,"value":"invalid invoke message"})", hl::shell::kHostWorld},
        {"return window.webkit.messageHandlers.hearthlog.postMessage('{\"cmd\":');", DialogAction::Leave,
         R"({"ok":false,"value":"invalid invoke message"})", hl::shell::kHostWorld},
        {"return window.webkit.messageHandlers.hearthlog.postMessage('{\"payload\":{}}');", DialogAction::Leave,
         R"({"ok":false,"value":"invalid invoke message"})", hl::shell::kHostWorld},
        // a valid call followed by a NUL and more: the message is read whole, not up to its NUL
        {"return window.webkit.messageHandlers.hearthlog.postMessage('{\"cmd\":\"engine_advise\",\"payload\":"
         "{\"records\":[],\"caseItem\":{\"id\":\"c\",\"title\":\"t\"}}}\\u0000 and more');",
         DialogAction::Leave, R"({"ok":false,"value":"invalid invoke message"})", hl::shell::kHostWorld},
        {"return window.webkit.messageHandlers.hearthlog.postMessage("
         "'{\"cmd\":\"engine_advise\",\"payload\":' + '['.repeat(200000) + ']'.repeat(200000) + '}');",
         DialogAction::Leave, R"({"ok":false,"value":"invalid invoke message"})", hl::shell::kHostWorld},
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
        // frames the page makes get no answer from any command; the page's own calls still do
        {kFramesCase, DialogAction::Leave,
         "probe-data: none | probe-sandboxed: handler=refused ipc=refused parent-ipc=refused "
         "parent-event=refused | probe-srcdoc: handler=refused ipc=refused | own: signed"},
        {kPolicyCase, DialogAction::Leave, kPolicyExpected},
    };
    // A message over the limit (this window's, kMessageBytes) is refused unread:
    // by the host's relay when its characters are more, by the shell when its
    // UTF-8 bytes are; one within it is read.
    const std::string too_large = "err:\"invoke message too large: over 8388608 bytes\"";
    cases.push_back({invoke_js("engine_advise", "{ pad: 'x'.repeat(8 * 1024 * 1024) }"), DialogAction::Leave, too_large});
    cases.push_back({invoke_js("engine_advise", "{ pad: '가'.repeat(2800000) }"), DialogAction::Leave, too_large});
    cases.push_back({invoke_js("engine_advise", "{ pad: '가'.repeat(2700000), records: 1 }"), DialogAction::Leave,
                     "err:\"invalid args `records` for command `engine_advise`: invalid type: integer `1`, expected a "
                     "sequence\""});
    // A message box of two million characters shows what it can and answers.
    cases.push_back({invoke_js("dialog|message", "{ message: '긴 안내 '.repeat(400000) }"), DialogAction::Ok, "ok:null"});
    // No save dialog is stacked on another.
    cases.push_back({"const ipc = window.__HEARTHLOG_IPC__;"
                     " const first = ipc.invoke('dialog|save', { options: { defaultPath: 'x.json' } });"
                     " const second = await ipc.invoke('dialog|save', { options: {} })"
                     ".then((v) => 'ok:' + JSON.stringify(v), (e) => 'err:' + JSON.stringify(e));"
                     " return second + ' ' + JSON.stringify(await first);",
                     DialogAction::SaveCancel, "err:\"save dialog refused: another save dialog is open\" null"});
    // A run of verify calls goes to the host together: each call still has its
    // own answer, in its order, across the runs the relay cuts it into.
    {
        std::string expected;
        for (int i = 0; i < 70; ++i) expected += i % 3 ? 'v' : 'x';
        cases.push_back({"const ipc = window.__HEARTHLOG_IPC__;"
                         " const s = await ipc.invoke('sign_integrity_payload', { args: { payload: 'p', label: 'l' } });"
                         " const calls = [];"
                         " for (let i = 0; i < 70; i += 1) calls.push(ipc.invoke('verify_integrity_payload', { args: {"
                         " payload: i % 3 ? 'p' : 'q', signature: s.signature, signerPublicKey: s.signerPublicKey,"
                         " signerFingerprint: '' } }).then((v) => (v.valid ? 'v' : 'x'), () => 'e'));"
                         " calls.push(ipc.invoke('verify_integrity_payload', {}).then(() => 'v', (e) => ` ${e}`));"
                         " return (await Promise.all(calls)).join('');",
                         DialogAction::Leave,
                         expected + " invalid args `args` for command `verify_integrity_payload`: command "
                                    "verify_integrity_payload missing required key args"});
    }
    // The handler of several calls in one message takes only a list of messages.
    for (const auto& [message, reply] : std::vector<std::pair<std::string, std::string>>{
             {"42", R"({"ok":false,"value":"invalid invoke message"})"},
             {"'[]'", R"({"ok":false,"value":"invalid invoke message"})"},
             {"'{\"cmd\":\"no_such\",\"payload\":{}}'", R"({"ok":false,"value":"invalid invoke message"})"},
             {"JSON.stringify(new Array(257).fill('{}'))", R"({"ok":false,"value":"invalid invoke message"})"},
             {"JSON.stringify([42, '{\"cmd\":\"no_such\"}', '{\"cmd\":\"window|close\"}'])",
              R"(["{\"ok\":false,\"value\":\"invalid invoke message\"}",)"
              R"("{\"ok\":false,\"value\":\"Command no_such not found\"}",)"
              R"("{\"ok\":false,\"value\":\"Command window|close not allowed by ACL\"}"])"},
         })
        cases.push_back({"return window.webkit.messageHandlers.hearthlogBatch.postMessage(" + message + ");",
                         DialogAction::Leave, reply, hl::shell::kHostWorld});
    // The window's commands refuse a bad payload in the test bridge's words.
    for (const auto& c : test_support::kBadWindowPayloads)
        cases.push_back({invoke_js(c.cmd, c.payload), DialogAction::Leave, "err:" + hl::json::quote(c.error)});
    return cases;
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
    if (!((mode == "bridge" && argc == 3) || (mode == "drop" && argc == 4))) {
        std::fprintf(stderr, "usage: shell_probe bridge SAVE_FOLDER | drop X11_DROP FILE\n");
        return 2;
    }
    hl::shell::ShellHooks hooks;
    hooks.max_message_bytes = kMessageBytes;
    if (mode == "drop") hooks.start_script = kNoteLoaded;
    // Every command that reaches the native side, by name and signing label.
    std::mutex reached_mu;
    std::vector<std::string> reached;
    if (mode == "bridge") {
        hooks.frame_script = kFrameScript;
        hooks.dispatch = [&](std::string_view name, const hl::Payload& payload, const hl::AppHandle& app) {
            std::string label;
            const auto* value = std::get_if<hl::json::Value>(&payload);
            if (const auto* args = value ? value->find("args") : nullptr; args && args->is_object()) {
                if (const auto* l = args->find("label"); l && l->is_string()) label = l->as_string();
            }
            {
                std::lock_guard<std::mutex> lock(reached_mu);
                reached.push_back(std::string(name) + " " + label);
            }
            return hl::dispatch_command(name, payload, app);
        };
    }
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        probe.view = view;
        probe.window = window;
        if (mode == "drop") {
            drop_run.tool = key;
            drop_run.file = value;
            start_drop();
        } else {
            probe.cases = bridge_cases(key);
            run_next();
        }
    };
    probes::run_window(hooks);
    if (mode == "bridge") {
        std::lock_guard<std::mutex> lock(reached_mu);
        int foreign = 0;
        for (const auto& r : reached) foreign += r.find(" frame-") != std::string::npos;
        check(foreign == 0 && !reached.empty(), "no call of a frame reached the native side",
              std::to_string(reached.size()) + " calls, " + std::to_string(foreign) + " of frames");
    }
    return probe.failures == 0 ? 0 : 1;
}
