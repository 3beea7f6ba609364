/*
 * Helpers shared by the window probes: reading a script file, running the program's shell window
 * with a probe's hooks, calling async page scripts, timers, finding other top-level windows,
 * starting tools aimed at the window, and answering save dialogs. Each async helper moves its
 * callback to the heap, and the C trampoline calls it once and deletes it.
 */
#include "probe_support.hpp"

#include "main/app.hpp"
#include "main/loop.hpp"
#include "config/app_context.hpp"

#include <gdk/gdkx.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace probes {

// Binary mode keeps the bytes as they are. An empty file gives an empty string, not nullopt.
std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// TRY returns early with the context's error. Otherwise the result is whatever run_shell returns
// once the window is closed.
hl::Result<void> open_window(const hl::shell::ShellHooks& hooks, hl::shell::Instances instances) {
    hl::config::AppContext context = TRY(hl::default_app_context());
    hl::AppHandle app = hl::default_app_handle();
    return hl::shell::run_shell(context, app, hooks, instances);
}

}  // namespace

// Exits the process with status 1 on failure, so code after this call runs only when the window
// ran and closed.
void run_window(const hl::shell::ShellHooks& hooks, hl::shell::Instances instances) {
    auto ran = open_window(hooks, instances);
    if (!ran) {
        std::fprintf(stderr, "the window did not run: %s\n", ran.error().c_str());
        std::exit(1);
    }
}

namespace {

std::string script_text(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // With no error object, the reason is "?".
    if (!value) {
        std::string text = std::string("script failed: ") + (error ? error->message : "?");
        g_clear_error(&error);
        return text;
    }
    char* s = jsc_value_to_string(value);
    // A null string from JavaScriptCore becomes "".
    std::string text = s ? s : "";
    g_free(s);
    g_object_unref(value);
    return text;
}

}  // namespace

void run_script(WebKitWebView* view, const std::string& body, std::function<void(std::string)> done, GVariant* args,
                const char* world) {
    // The C callback cannot capture, so `done` travels as user data. The -1 length tells WebKit
    // that `body` is NUL-terminated.
    auto* holder = new std::function<void(std::string)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, args, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* fn = static_cast<std::function<void(std::string)>*>(data);
            (*fn)(script_text(source, result));
            delete fn;
        },
        holder);
}

void after(guint ms, std::function<void()> fn) { hl::run_on_loop(std::move(fn), ms); }

GtkWindow* other_window(GtkWindow* main, GType type, bool mapped) {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    // Later matches overwrite earlier ones, so with two matching windows the later in the toplevel
    // list is returned.
    for (GList* l = all; l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (w == main || !G_TYPE_CHECK_INSTANCE_TYPE(w, type)) continue;
        if (mapped ? gtk_widget_get_mapped(GTK_WIDGET(w)) : gtk_widget_get_visible(GTK_WIDGET(w))) found = w;
    }
    g_list_free(all);
    return found;
}

std::string start_with_window(GtkWindow* window, const std::string& tool, const std::vector<std::string>& args,
                              std::function<void(bool)> done) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // The window must already be realized for its GdkWindow to exist. The tool gets the X id as
    // its first argument.
    std::vector<std::string> words{tool, std::to_string(gdk_x11_window_get_xid(gdk))};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<gchar*> argv;
    // The pointers point into `words`, which outlives the spawn call. The trailing null ends argv.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    // No search-path flag is given, so `tool` must be a path. DO_NOT_REAP_CHILD is needed for the
    // child watch below.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error)) {
        std::string why = error ? error->message : "?";
        g_clear_error(&error);
        return why;
    }
    auto* holder = new std::function<void(bool)>(std::move(done));
    g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer data) {
            auto* fn = static_cast<std::function<void(bool)>*>(data);
            g_spawn_close_pid(child);
            (*fn)(g_spawn_check_wait_status(status, nullptr));
            delete fn;
        },
        holder);
    return "";
}

namespace {

struct SaveAnswers {
    GtkWindow* main;
    std::string folder;
    // Counts consecutive 50 ms ticks on which a chooser was found.
    int seen_ticks = 0;
};

gboolean answer_save_tick(gpointer data) {
    auto* run = static_cast<SaveAnswers*>(data);
    GtkWindow* found = other_window(run->main, GTK_TYPE_FILE_CHOOSER_DIALOG);
    if (!found) {
        // Reset when no dialog is shown, so the next dialog starts its count from zero.
        run->seen_ticks = 0;
        return G_SOURCE_CONTINUE;
    }
    // Let the dialog settle (the file chooser loads its folder) before answering.
    if (++run->seen_ticks == 1) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(found);
        char* name = gtk_file_chooser_get_current_name(chooser);
        std::string proposed = name ? name : "";
        g_free(name);
        std::printf("proposed: %s\n", proposed.c_str());
        gtk_file_chooser_set_current_folder(chooser, run->folder.c_str());
        gtk_file_chooser_set_current_name(chooser, proposed.c_str());
        return G_SOURCE_CONTINUE;
    }
    // On tick 1 the folder and name are set, ticks 2 to 7 wait, and tick 8 accepts, about 350 ms
    // after the dialog was first seen.
    if (run->seen_ticks < 8) return G_SOURCE_CONTINUE;
    run->seen_ticks = 0;
    gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_CONTINUE;  // later dialogs are answered too
}

}  // namespace

void answer_save_dialogs(GtkWindow* main, const std::string& folder) {
    // The tick never stops its source. The destroy notify frees the state only if the source is
    // removed some other way.
    g_timeout_add_full(G_PRIORITY_DEFAULT, 50, answer_save_tick, new SaveAnswers{main, folder},
                       [](gpointer data) { delete static_cast<SaveAnswers*>(data); });
}

}  // namespace probes
