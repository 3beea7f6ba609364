// Runs scripts in the program's own window and page, prints what each returns
// and closes the window the way a user does.
//
//   page_script_probe [--save-dir DIR] [--drop X11_DROP FILE] [--at-start START_FILE] SCRIPT_FILE...
//
// Each file holds the body of an async function; its text result is printed on
// a line of its own, and the files run one after another in the same page.
// With --save-dir the host's save dialog is answered by accepting the proposed
// name inside DIR. With --drop a script that answers "drop X Y" has FILE
// dropped on the window at that point (by X11_DROP) before the next one runs.
// START_FILE, when given, runs in the page at document start, before the
// page's own script. Exit 0 when the last result begins with "ok", else 1.
#include "app.hpp"
#include "app_context.hpp"
#include "shell.hpp"

#include <gdk/gdkx.h>

#include <cstdio>
#include <fstream>
#include <sstream>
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
    std::string drop_tool, drop_file;
};

Run run;

void run_next();

// The host's save dialog, once it is shown: the proposed name, moved into the
// save folder, accepted.
gboolean answer_save_dialog(gpointer) {
    static int seen_ticks = 0;
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (w != run.window && GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_mapped(GTK_WIDGET(w))) found = w;
    }
    g_list_free(all);
    if (!found) {
        seen_ticks = 0;
        return G_SOURCE_CONTINUE;
    }
    // Let the dialog settle (the file chooser loads its folder) before answering.
    if (++seen_ticks == 1) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(found);
        char* name = gtk_file_chooser_get_current_name(chooser);
        std::string proposed = name ? name : "";
        g_free(name);
        gtk_file_chooser_set_current_folder(chooser, run.save_dir.c_str());
        gtk_file_chooser_set_current_name(chooser, proposed.c_str());
        return G_SOURCE_CONTINUE;
    }
    if (seen_ticks < 8) return G_SOURCE_CONTINUE;
    seen_ticks = 0;
    gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_CONTINUE;  // later backups are answered too
}

void finished(GObject* source, GAsyncResult* res, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
    if (!value) {
        run.result = std::string("script failed: ") + (error ? error->message : "?");
        g_clear_error(&error);
    } else {
        char* s = jsc_value_to_string(value);
        run.result = s ? s : "";
        g_free(s);
        g_object_unref(value);
    }
    std::printf("%s\n", run.result.c_str());
    ++run.next;
    int x = 0, y = 0;
    if (run.next < run.scripts.size() && !run.drop_tool.empty() &&
        std::sscanf(run.result.c_str(), "drop %d %d", &x, &y) == 2) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(run.window));
        std::string xid = std::to_string(gdk_x11_window_get_xid(gdk));
        std::string xs = std::to_string(x), ys = std::to_string(y);
        gchar* argv[] = {run.drop_tool.data(), xid.data(), run.drop_file.data(), xs.data(), ys.data(), nullptr};
        GPid pid = 0;
        GError* spawn_error = nullptr;
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &spawn_error)) {
            run.result = std::string("fail: cannot start the drop: ") + (spawn_error ? spawn_error->message : "?");
            g_clear_error(&spawn_error);
            std::printf("%s\n", run.result.c_str());
            gtk_window_close(run.window);
            return;
        }
        g_child_watch_add(pid, [](GPid child, gint, gpointer) {
            g_spawn_close_pid(child);
            run_next();
        }, nullptr);
        return;
    }
    run_next();
}

void run_next() {
    if (run.next >= run.scripts.size()) {
        gtk_window_close(run.window);
        return;
    }
    webkit_web_view_call_async_javascript_function(run.view, run.scripts[run.next].c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, finished, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> files;
    std::string start_file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--save-dir" && i + 1 < argc) {
            run.save_dir = argv[++i];
        } else if (a == "--at-start" && i + 1 < argc) {
            start_file = argv[++i];
        } else if (a == "--drop" && i + 2 < argc) {
            run.drop_tool = argv[++i];
            run.drop_file = argv[++i];
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr,
                     "usage: page_script_probe [--save-dir DIR] [--drop X11_DROP FILE] [--at-start START_FILE] "
                     "SCRIPT_FILE...\n");
        return 2;
    }
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        run.scripts.push_back(text.str());
    }
    hl::config::AppContext context = hl::config::build_app_context();
    hl::AppHandle app = hl::default_app_handle();
    hl::shell::ShellHooks hooks;
    if (!start_file.empty()) {
        std::ifstream in(start_file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", start_file.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        hooks.start_script = text.str();
    }
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        run.view = view;
        run.window = window;
        if (!run.save_dir.empty()) g_timeout_add(50, answer_save_dialog, nullptr);
        run_next();
    };
    hl::shell::run_shell(context, app, hooks);
    return run.result.rfind("ok", 0) == 0 ? 0 : 1;
}
