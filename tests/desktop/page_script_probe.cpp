// Runs scripts in the program's own window and page, prints what each returns
// and closes the window the way a user does.
//
//   page_script_probe [--save-dir DIR] [--drop X11_DROP FILE]... [--at-start START_FILE] [--one-per-profile]
//                     SCRIPT_FILE...
//
// Each file holds the body of an async function; its text result is printed on
// a line of its own, and the files run one after another in the same page.
// With --save-dir the host's save dialog is answered by accepting the proposed
// name inside DIR, and each proposed name is printed as "proposed: NAME" as
// the dialog shows. With --drop a script that answers "drop X Y" has FILE
// dropped on the window at that point (by X11_DROP) before the next one runs;
// with several, the first such answer drops the first FILE, the next the
// next one (the last one again once all were dropped).
// START_FILE, when given, runs in the page at document start, before the
// page's own script. With --one-per-profile the probe is guarded as the
// program is: a start beside it on the same profile does not open a window.
// Exit 0 when the last result begins with "ok", else 1; a script still
// running when the window is closed from outside gives no result.
#include "probe_support.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Run {
    WebKitWebView* view = nullptr;
    GtkWindow* window = nullptr;
    std::vector<std::string> scripts;
    size_t next = 0;
    std::string result;
    std::string save_dir;
    std::string drop_tool;
    std::vector<std::string> drop_files;
    size_t drops = 0;
};

Run run;

void run_next();

void finished(std::string text) {
    // A script cut off by a close from outside (a stop signal) is no result.
    if (!run.window) {
        std::printf("cut off by the close: %s\n", text.c_str());
        return;
    }
    run.result = std::move(text);
    std::printf("%s\n", run.result.c_str());
    ++run.next;
    int x = 0, y = 0;
    if (run.next < run.scripts.size() && !run.drop_tool.empty() &&
        std::sscanf(run.result.c_str(), "drop %d %d", &x, &y) == 2) {
        const std::string& file = run.drop_files[std::min(run.drops++, run.drop_files.size() - 1)];
        std::string why = probes::start_with_window(run.window, run.drop_tool, {file, std::to_string(x), std::to_string(y)},
                                                   [](bool) { run_next(); });
        if (!why.empty()) {
            run.result = "fail: cannot start the drop: " + why;
            std::printf("%s\n", run.result.c_str());
            gtk_window_close(run.window);
        }
        return;
    }
    run_next();
}

void run_next() {
    if (run.next >= run.scripts.size()) {
        gtk_window_close(run.window);
        return;
    }
    probes::run_script(run.view, run.scripts[run.next], finished);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> files;
    std::string start_file;
    auto instances = hl::shell::Instances::Many;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--save-dir" && i + 1 < argc) {
            run.save_dir = argv[++i];
        } else if (a == "--at-start" && i + 1 < argc) {
            start_file = argv[++i];
        } else if (a == "--one-per-profile") {
            instances = hl::shell::Instances::OnePerProfile;
        } else if (a == "--drop" && i + 2 < argc) {
            run.drop_tool = argv[++i];
            run.drop_files.push_back(argv[++i]);
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr,
                     "usage: page_script_probe [--save-dir DIR] [--drop X11_DROP FILE]... [--at-start START_FILE] "
                     "[--one-per-profile] SCRIPT_FILE...\n");
        return 2;
    }
    for (const auto& f : files) {
        auto text = probes::read_text(f);
        if (!text) return 2;
        run.scripts.push_back(std::move(*text));
    }
    hl::shell::ShellHooks hooks;
    if (!start_file.empty()) {
        auto text = probes::read_text(start_file);
        if (!text) return 2;
        hooks.start_script = std::move(*text);
    }
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        run.view = view;
        run.window = window;
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { run.window = nullptr; }), nullptr);
        if (!run.save_dir.empty()) probes::answer_save_dialogs(window, run.save_dir);
        run_next();
    };
    probes::run_window(hooks, instances);
    return run.result.rfind("ok", 0) == 0 ? 0 : 1;
}
