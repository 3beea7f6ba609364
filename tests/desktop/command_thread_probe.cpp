// The program's window while the update check is held up: it asks the tests'
// loopback release host, which holds its answer back. Meanwhile the page's
// script and timers go on, the window draws what the page shows, and the
// other commands are answered, one after another in the order they were
// called, while the check still waits. Then exports to a pipe and a device
// are refused without holding the next command. Last, the window is closed
// while an update check waits, and the program must end at once.
//
//   command_thread_probe        prints one line per check, exit 1 on a failure
//   command_thread_probe stuck  closes the window while a command runs that
//                               never looks at the closing flag; prints nothing
//                               after that, since the process ends at once
#include "../update/release_host.hpp"
#include "main/app.hpp"
#include "main/dispatch.hpp"
#include "main/commands.hpp"
#include "probe_support.hpp"
#include "main/update/update.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kListingPath = "/repos/tallpines/hearthlog/releases/latest";

struct Probe {
    WebKitWebView* view = nullptr;
    GtkWindow* window = nullptr;
    testhost::ReleaseHost host;
    int passes = 0;
    int failures = 0;
    std::chrono::steady_clock::time_point closed_at;
};

Probe* probe = nullptr;

void check(bool pass, const std::string& what, const std::string& got) {
    if (pass)
        ++probe->passes;
    else
        ++probe->failures;
    std::printf("%s %s\n  got: %s\n", pass ? "PASS" : "FAIL", what.c_str(), got.c_str());
}

void run_script(const std::string& body, std::function<void(std::string)> done) {
    probes::run_script(probe->view, body, std::move(done));
}

using probes::after;

// The colour at the middle of the window as the X server holds it: what the window drew.
std::string drawn_colour() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(probe->view));
    int w = gdk_window_get_width(gdk), h = gdk_window_get_height(gdk);
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk, w / 2, h / 2, 1, 1);
    if (!pixels) return "unreadable";
    const guchar* p = gdk_pixbuf_read_pixels(pixels);
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d,%d", p[0], p[1], p[2]);
    g_object_unref(pixels);
    return text;
}

// Covers the page with one colour and waits until it has been drawn twice.
std::string paint_js(const char* colour) {
    return std::string("let d = document.getElementById('probe-cover');"
                       " if (!d) { d = document.createElement('div'); d.id = 'probe-cover';"
                       "   d.style.cssText = 'position:fixed;inset:0;z-index:2147483647';"
                       "   document.body.appendChild(d); }"
                       " d.style.background = '") +
           colour +
           "';"
           " await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
           " return 'painted';";
}

// Waits (up to about 3 s) for the window to show `want`, then `next`.
void expect_drawn(const std::string& want, const std::string& what, std::function<void()> next, int tries = 30) {
    std::string got = drawn_colour();
    if (got != want && tries > 0) {
        after(100, [=] { expect_drawn(want, what, next, tries - 1); });
        return;
    }
    check(got == want, what, got);
    next();
}

void close_while_waiting() {
    // A new check that the host never answers; the window closes while it waits.
    probe->host.set(kListingPath, {200, "", true});
    run_script("window.__HEARTHLOG_IPC__.invoke('check_and_update', {}).catch(() => {});"
               " await new Promise(r => setTimeout(r, 500)); return 'waiting';",
               [](std::string) {
                   probe->closed_at = std::chrono::steady_clock::now();
                   gtk_window_close(probe->window);
               });
}

// Exports to a pipe nobody reads and to a device are refused at once, and
// the command called after them is answered.
void special_targets() {
    const char* home = std::getenv("HOME");
    const std::string fifo = std::string(home ? home : "/tmp") + "/probe-fifo.json";
    const std::string device = std::string(home ? home : "/tmp") + "/probe-null.pdf";
    ::unlink(fifo.c_str());
    ::unlink(device.c_str());
    if (::mkfifo(fifo.c_str(), 0600) != 0 || ::symlink("/dev/null", device.c_str()) != 0) {
        check(false, "a pipe and a link to a device to export to", std::strerror(errno));
        return close_while_waiting();
    }
    run_script("const ipc = window.__HEARTHLOG_IPC__;"
               " const within = (p, what) => Promise.race([p.then(v => what + ' ok', e => what + ': ' + e),"
               "   new Promise(r => setTimeout(() => r(what + ' unanswered'), 20000))]);"
               " const paper = {title: 't', caseId: 'c', generatedAt: 'g', hashSha256: '', overviewLines: [],"
               "   advisors: [], facts: [], records: []};"
               " const answers = await Promise.all(["
               "   within(ipc.invoke('export_backup_json', {args: {fileName: " +
                   hl::json::quote(fifo) + ", json: '{}'}}), 'backup'),"
               "   within(ipc.invoke('export_case_pdf', {args: {fileName: " +
                   hl::json::quote(device) + ", paper}}), 'pdf'),"
               "   within(ipc.invoke('get_device_signer_info', {}), 'signer')]);"
               " return JSON.stringify(answers);",
               [](std::string answers) {
                   const bool pass = answers.find("backup: ") != std::string::npos &&
                                     answers.find("pdf: ") != std::string::npos &&
                                     answers.find("signer ok") != std::string::npos &&
                                     answers.find("unanswered") == std::string::npos &&
                                     answers.find("Not a regular file") != std::string::npos;
                   check(pass, "exports to a pipe and a device are refused and the next command is answered", answers);
                   close_while_waiting();
               });
}

void after_release() {
    run_script("await window.__probeSlow; return JSON.stringify(window.__probeOrder);",
               [](std::string order) {
                   check(order == R"(["advise:3","verify:true","update:최신 버전입니다."])" ||
                             order == R"(["verify:true","advise:3","update:최신 버전입니다."])",
                         "the update check is answered when released, after the quick calls", order);
                   special_targets();
               });
}

void while_held() {
    // The window draws what the page shows while the command is held.
    run_script(paint_js("rgb(255, 0, 0)"), [](std::string) {
        expect_drawn("255,0,0", "the window draws while the command is held", [] {
            run_script(paint_js("rgb(0, 0, 255)"), [](std::string) {
                expect_drawn("0,0,255", "and draws again", [] {
                    run_script("document.getElementById('probe-cover').remove();"
                               " return JSON.stringify(window.__probeOrder);",
                               [](std::string order) {
                                   // The verification has a lane of its own, so it may
                                   // be answered before the advice asked for first.
                                   check(order == R"(["advise:3","verify:true"])" ||
                                             order == R"(["verify:true","advise:3"])",
                                         "the other calls are answered while the check is held", order);
                                   probe->host.release();
                                   after_release();
                               });
                });
            });
        });
    });
}

void start() {
    // The held update check first, then two quick commands; timers and frames
    // go on, and the quick ones are answered while the check waits.
    run_script("window.__probeOrder = [];"
               " const ipc = window.__HEARTHLOG_IPC__;"
               " window.__probeSlow = ipc.invoke('check_and_update', {}).then("
               "   v => __probeOrder.push('update:' + v), e => __probeOrder.push('update error:' + e));"
               " window.__probeFast = ipc.invoke('engine_advise', {records: [], caseItem: {id: 'c', title: 't'}}).then("
               "   v => __probeOrder.push('advise:' + v.length), e => __probeOrder.push('advise error:' + e));"
               // The first signature of RFC 8032's test vectors.
               " window.__probeVerify = ipc.invoke('verify_integrity_payload', {args: {payload: '',"
               "   signature: '5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==',"
               "   signerPublicKey: '11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo='}}).then("
               "   v => __probeOrder.push('verify:' + v.valid), e => __probeOrder.push('verify error:' + e));"
               " let ticks = 0;"
               " await new Promise(r => { const id = setInterval(() => { if (++ticks === 10) { clearInterval(id); r(); } }, 30); });"
               " let frames = 0;"
               " await new Promise(r => { const f = () => { if (++frames === 20) r(); else requestAnimationFrame(f); };"
               "   requestAnimationFrame(f); });"
               " return JSON.stringify({ticks, frames, answered: __probeOrder.length});",
               [](std::string text) {
                   check(text == R"({"ticks":10,"frames":20,"answered":2})",
                         "the page's timers and frames go on while the check is held", text);
                   while_held();
               });
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool stuck = argc > 1 && std::string(argv[1]) == "stuck";
    Probe p;
    probe = &p;
    // Up to date: the running version, held until released.
    p.host.set(kListingPath, {200, R"({"tag_name":"v1.0.43","created_at":"2026-01-01T00:00:00Z","assets":[]})", false,
                              !stuck});
    const std::string base = p.host.base();

    hl::shell::ShellHooks hooks;
    hooks.page_loaded = [stuck](WebKitWebView* view, GtkWindow* window) {
        probe->view = view;
        probe->window = window;
        if (!stuck) return start();
        run_script("window.__HEARTHLOG_IPC__.invoke('stuck', {}).catch(() => {}); return 'called';",
                   [](std::string) {});
    };
    hooks.dispatch = [base](std::string_view name, const hl::Payload& payload,
                            const hl::AppHandle& handle) -> std::optional<hl::Answer> {
        if (name == "stuck") {
            // The window closes once the command is under way.
            g_idle_add(
                [](gpointer) -> gboolean {
                    std::printf("closing\n");
                    gtk_window_close(probe->window);
                    return G_SOURCE_REMOVE;
                },
                nullptr);
            std::this_thread::sleep_for(std::chrono::minutes(2));
            return hl::Answer::resolve("null");
        }
        if (name != "check_and_update") return hl::dispatch_command(name, payload, handle);
        hl::update::Config c = hl::update::program_config(handle);
        c.api_base = base;
        c.request_timeout_s = 60;
        std::ostringstream out;
        std::istringstream in;
        c.out = &out;
        c.in = &in;
        return hl::answer_of(hl::update::check_and_update(std::move(c)));
    };
    probes::run_window(hooks);
    if (stuck) {
        std::printf("FAIL the loop waited for a command that does not end\n");
        return 1;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - p.closed_at);
    // The waiting check gave up when the window closed: well inside the grace.
    check(ms.count() < 3000, "closing the window while a command waits ends the loop", std::to_string(ms.count()) + " ms");
    std::printf("%d passed, %d failed\n", p.passes, p.failures);
    return p.failures == 0 ? 0 : 1;
}
