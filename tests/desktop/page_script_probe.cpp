// Runs one script in the program's own window and page, prints what it
// returns and closes the window the way a user does.
//
//   page_script_probe SCRIPT_FILE
//
// The file holds the body of an async function; its text result is printed.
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
};

Run run;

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_script_probe SCRIPT_FILE\n");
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
    hl::config::AppContext context = hl::config::build_app_context();
    hl::AppHandle app = hl::default_app_handle();
    hl::shell::ShellHooks hooks;
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        run.window = window;
        webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                       finished, nullptr);
    };
    hl::shell::run_shell(context, app, hooks);
    std::printf("%s\n", run.result.c_str());
    return run.result.rfind("ok", 0) == 0 ? 0 : 1;
}
