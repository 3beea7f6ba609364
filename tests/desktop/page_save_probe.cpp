// Runs one script in the program's own window and page, like
// page_script_probe, and answers every save dialog the page opens meanwhile:
// the dialog is pointed at SAVE_FOLDER, keeps the name the page proposed and
// is accepted, as a user pressing "Save" would. Each proposed name is printed
// as "proposed: NAME" before the script's result.
//
//   page_save_probe SCRIPT_FILE SAVE_FOLDER
//
// Exit 0 when the result begins with "ok", else 1.
#include "app.hpp"
#include "app_context.hpp"
#include "shell.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Run {
    GtkWindow* window = nullptr;
    std::string result;
    std::string save_folder;
    int settle = 0;
};

Run run;

GtkWindow* find_chooser() {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (w != run.window && GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_mapped(GTK_WIDGET(w))) found = w;
    }
    g_list_free(all);
    return found;
}

gboolean answer_save(gpointer) {
    GtkWindow* dialog = find_chooser();
    if (!dialog) {
        run.settle = 0;
        return G_SOURCE_CONTINUE;
    }
    // Let the chooser load its folder before it is answered.
    if (++run.settle < 6) return G_SOURCE_CONTINUE;
    run.settle = 0;
    GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
    char* name = gtk_file_chooser_get_current_name(fc);
    std::string proposed = name ? name : "";
    g_free(name);
    std::printf("proposed: %s\n", proposed.c_str());
    const std::string path = run.save_folder + "/" + proposed;
    gtk_file_chooser_set_filename(fc, path.c_str());
    gtk_file_chooser_set_current_name(fc, proposed.c_str());
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_CONTINUE;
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
    gtk_window_close(run.window);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 3) {
        std::fprintf(stderr, "usage: page_save_probe SCRIPT_FILE SAVE_FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    run.save_folder = argv[2];
    hl::config::AppContext context = hl::config::build_app_context();
    hl::AppHandle app = hl::default_app_handle();
    hl::shell::ShellHooks hooks;
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        run.window = window;
        g_timeout_add(50, answer_save, nullptr);
        webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                       finished, nullptr);
    };
    hl::shell::run_shell(context, app, hooks);
    std::printf("%s\n", run.result.c_str());
    return run.result.rfind("ok", 0) == 0 ? 0 : 1;
}
