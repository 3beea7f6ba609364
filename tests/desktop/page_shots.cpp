// Takes screenshots of the program's own window while a script walks the page
// through its views, then closes the window the way a user does.
//
//   page_shots SCRIPT_FILE OUT_DIR
//
// The file holds the body of an async function of one argument, `step`; it is
// called with 0, 1, 2, ... and answers with a text:
//   "reload"     the page is loaded again, then the next step runs
//   "shot NAME"  the web view's visible area is written to OUT_DIR/NAME.png
//   "skip NAME"  nothing to photograph; the next step runs
//   "ok ..."     the end: printed, exit 0
// Any other answer (or a failing script) is printed and ends with exit 1.
#include "probe_support.hpp"

#include <cairo.h>

#include <cstdio>
#include <string>

namespace {

struct Run {
    WebKitWebView* view = nullptr;
    GtkWindow* window = nullptr;
    std::string body;
    std::string out_dir;
    int step = 0;
    bool awaiting_reload = false;
    int shots = 0;
    std::string result;
};

Run run;

void next_step();

void finish(const std::string& result) {
    run.result = result;
    gtk_window_close(run.window);
}

void snapshot_done(GObject* source, GAsyncResult* res, gpointer data) {
    std::string* path = static_cast<std::string*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &error);
    if (!surface) {
        std::string why = error ? error->message : "?";
        g_clear_error(&error);
        delete path;
        finish("snapshot failed: " + why);
        return;
    }
    cairo_status_t status = cairo_surface_write_to_png(surface, path->c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::string failed = "cannot write " + *path;
        delete path;
        finish(failed);
        return;
    }
    std::printf("shot %s\n", path->c_str());
    delete path;
    run.shots += 1;
    run.step += 1;
    next_step();
}

void step_done(std::string answer) {
    if (answer == "reload") {
        run.awaiting_reload = true;
        run.step += 1;
        webkit_web_view_reload(run.view);
    } else if (answer.rfind("shot ", 0) == 0) {
        auto* path = new std::string(run.out_dir + "/" + answer.substr(5) + ".png");
        webkit_web_view_get_snapshot(run.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     snapshot_done, path);
    } else if (answer.rfind("skip ", 0) == 0) {
        std::printf("%s\n", answer.c_str());
        run.step += 1;
        next_step();
    } else {
        finish(answer);
    }
}

void next_step() {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "step", "i", run.step);
    probes::run_script(run.view, run.body, step_done, g_variant_dict_end(&args));
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED || !run.awaiting_reload) return;
    run.awaiting_reload = false;
    next_step();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 3) {
        std::fprintf(stderr, "usage: page_shots SCRIPT_FILE OUT_DIR\n");
        return 2;
    }
    auto body = probes::read_text(argv[1]);
    if (!body) return 2;
    run.body = std::move(*body);
    run.out_dir = argv[2];
    hl::shell::ShellHooks hooks;
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        run.view = view;
        run.window = window;
        g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
        next_step();
    };
    probes::run_window(hooks);
    std::printf("%s (%d screenshots)\n", run.result.c_str(), run.shots);
    return run.result.rfind("ok", 0) == 0 ? 0 : 1;
}
