#include "main/shell/shell.hpp"

#include "main/shell/shell_state.hpp"
#include "main/shell/stop_signals.hpp"

#include "main/asset_lookup.hpp"
#include "main/command_worker.hpp"
#include "main/commands.hpp"
#include "main/dispatch.hpp"
#include "main/shell/dialogs.hpp"
#include "main/shell/dropped_files.hpp"
#include "main/shell/helpers.hpp"
#include "main/shell/navigation.hpp"
#include "main/gl_renderer.hpp"
#include "main/host_script.hpp"
#include "main/instance_lock.hpp"
#include "main/loop.hpp"
#include "main/web_allocator.hpp"

#include "export/device_key.hpp"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hl::shell {

namespace {

// Runs `fn` on the default main context, in the window's loop.
void post_to_loop(std::function<void()> fn) { run_on_loop(std::move(fn)); }

// ---- window ----------------------------------------------------------------

// The view is still alive here: calls not answered yet are answered now
// ("the call ended without an answer") and no command answers any more. The
// application's loop ends with its last window.
void on_window_destroy(GtkWidget*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    shell->worker->close();
    shell->window = nullptr;
    if (shell->lock) shell->lock->say_closing();
}

}  // namespace

std::string app_url(std::string_view path) {
    std::string url = std::string(kScheme) + "://" + kHost + "/";
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return url + std::string(path);
}

bool is_app_origin(const char* uri) {
    if (!uri) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return false;
    bool ok = g_strcmp0(g_uri_get_scheme(parsed), kScheme) == 0 && g_strcmp0(g_uri_get_host(parsed), kHost) == 0 &&
              g_uri_get_userinfo(parsed) == nullptr && g_uri_get_port(parsed) == -1;
    g_uri_unref(parsed);
    return ok;
}

Result<void> run_shell(const config::AppContext& context, const AppHandle& app, const ShellHooks& hooks, Instances instances) {
    // Before GTK and the web view start threads and processes.
    choose_web_renderer();
    use_system_allocator_for_web_engine();
    g_set_prgname(context.identity.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return Err{"cannot open the display"};
    if (!context.assets) return Err{"no embedded page"};

    Shell shell;
    shell.context = &context;
    shell.app = &app;
    shell.hooks = &hooks;
    StopSignals stop_signals(shell);
    shell.application = claim_profile(shell, instances);
    if (!shell.application) return {};
    g_signal_connect(shell.application, "activate", G_CALLBACK(on_activate), &shell);
    shell.worker = std::make_unique<CommandWorker>(&post_to_loop);
    shell.command_app = app;
    shell.command_app.closing = &shell.worker->closing();

    const auto& w = context.window;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    shell.window = GTK_WINDOW(window);
    gtk_window_set_application(shell.window, shell.application);
    gtk_window_set_title(shell.window, w.title.c_str());
    gtk_window_set_role(shell.window, w.label.c_str());
    gtk_widget_set_name(window, w.label.c_str());
    gtk_window_set_default_size(shell.window, static_cast<int>(w.width), static_cast<int>(w.height));
    gtk_window_set_resizable(shell.window, w.resizable);
    gtk_window_set_decorated(shell.window, w.decorations);
    gtk_window_set_deletable(shell.window, w.closable);
    gtk_window_set_accept_focus(shell.window, w.focus);
    if (w.centered) gtk_window_set_position(shell.window, GTK_WIN_POS_CENTER);
    const auto& icon = context.default_icon;
    if (!icon.rgba.empty()) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                     static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                     static_cast<int>(icon.width * 4), nullptr, nullptr);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &shell);

    shell.view = make_web_view(shell);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
    webkit_web_view_load_uri(shell.view, app_url(w.url).c_str());
    if (w.visible) gtk_widget_show_all(window);
    // Runs until the window is gone (closed by the user or by a stop signal).
    g_application_run(G_APPLICATION(shell.application), 0, nullptr);
    g_object_unref(shell.application);  // gives up the name on the bus
    shell.application = nullptr;
    wait_for_helpers(kHelpersGrace);

    // The window is gone; a command still running gets a few seconds to end
    // (the update check gives up at once), else the process ends without it.
    gdk_display_flush(gdk_display_get_default());
    if (!shell.worker->wait(kCloseGrace)) {
        std::cout.flush();
        std::fflush(nullptr);
        _exit(0);
    }
    return {};
}

}  // namespace hl::shell
