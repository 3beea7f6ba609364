#include "shell.hpp"

#include "main/asset_lookup.hpp"
#include "main/bridge.hpp"
#include "main/command_worker.hpp"
#include "main/commands.hpp"
#include "dialogs.hpp"
#include "dropped_files.hpp"
#include "helpers.hpp"
#include "navigation.hpp"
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
#include <stdexcept>
#include <string>
#include <vector>

namespace hl::shell {

namespace {

struct Shell {
    const config::AppContext* context = nullptr;
    const AppHandle* app = nullptr;
    const ShellHooks* hooks = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool loaded_once = false;
    DroppedFiles dropped;              // files of the last drag from outside the program
    AppHandle command_app;             // the handle the commands get, with the closing flag
    std::unique_ptr<CommandWorker> worker;
    GtkApplication* application = nullptr;
    std::optional<InstanceLock> lock;  // the profile's, when this is the program
    GtkDialog* notice = nullptr;       // the "already running" dialog while it is up
    int activations = 0;
};

// How long a command still running when the window closes may take to end.
constexpr std::chrono::seconds kCloseGrace{5};
// How long the web engine's helpers may take to end after the window.
constexpr std::chrono::seconds kHelpersGrace{3};
// How long a start waits for a program on its way out to end (its helpers
// and its command, at most).
constexpr std::chrono::seconds kWaitForClosing = kCloseGrace + kHelpersGrace + std::chrono::seconds(2);

// Runs `fn` on the default main context, in the window's loop.
void post_to_loop(std::function<void()> fn) { run_on_loop(std::move(fn)); }

// ---- serving the embedded page -------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_app_origin(uri)) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not of the application's origin");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    char* unescaped = g_uri_unescape_string(raw_path ? raw_path : "", nullptr);
    std::string path = unescaped ? unescaped : (raw_path ? raw_path : "");
    g_free(unescaped);
    if (shell->dropped.serve(request, path)) return;

    ServedAsset asset = lookup_asset(*shell->context->assets, path);
    if (asset.path.empty()) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the page is not embedded");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // The bytes live as long as the program: served without a copy.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset.bytes.data(),
                                                               static_cast<gssize>(asset.bytes.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.bytes.size()));
    std::string type(asset.content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Length", std::to_string(asset.bytes.size()).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- loading -------------------------------------------------------------

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (event != WEBKIT_LOAD_FINISHED || shell->loaded_once) return;
    shell->loaded_once = true;
    if (shell->hooks->page_loaded) shell->hooks->page_loaded(view, shell->window);
}

// ---- dropped files ---------------------------------------------------------

// Runs before the web view's own handler, which it leaves to do its work.
void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user_data) {
    auto* shell = static_cast<Shell*>(user_data);
    // A drag the page started itself names nothing the user handed over.
    if (gtk_drag_get_source_widget(context)) {
        shell->dropped.forget();
        return;
    }
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    shell->dropped.remember(uris);
    g_strfreev(uris);
}

// ---- the invoke bridge -----------------------------------------------------

// Holds what answering one call needs until its answer is known.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    bool answered = false;

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
    ~PendingReply() {
        if (!answered) send(Answer::reject("the call ended without an answer"));
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    }
    void send(const Answer& answer) {
        if (answered) return;
        answered = true;
        std::string text = std::string("{\"ok\":") + (answer.ok ? "true" : "false") + ",\"value\":" + answer.json + "}";
        JSCValue* value = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

// Calls are answered in the order they came: the program's commands run one
// at a time on the command thread, and the answers decided here (refusals)
// wait their turn behind them. Only the shell's own dialogs and the dropped
// files are answered from this loop directly, as they need the window.
void answer_in_turn(Shell& shell, const std::shared_ptr<PendingReply>& pending, Answer answer) {
    shell.worker->submit([answer = std::move(answer)](const std::atomic<bool>&) { return answer; },
                         [pending](const Answer& a) { pending->send(a); });
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

    // The bridge answers only the application's own page.
    if (!is_app_origin(webkit_web_view_get_uri(shell->view))) {
        answer_in_turn(*shell, pending, Answer::reject("invoke is not allowed for this page"));
        return TRUE;
    }
    std::optional<Envelope> call;
    if (jsc_value_is_string(message)) {
        char* raw = jsc_value_to_string(message);
        call = parse_envelope(raw ? raw : "");
        g_free(raw);
    }
    if (!call) {
        answer_in_turn(*shell, pending, Answer::reject(kInvalidEnvelope));
        return TRUE;
    }
    std::string name = std::move(call->cmd);
    Payload payload = std::move(call->payload);

    const auto& permissions = shell->context->permissions;
    switch (permissions.decide(name, shell->context->window.label, true)) {
        case config::Decision::Refused:
            answer_in_turn(*shell, pending, not_allowed(name));
            return TRUE;
        case config::Decision::Allowed: {
            const Command* command = find_command(name);
            const WindowCommand what = command ? command->window : WindowCommand::none;
            if (what == WindowCommand::dropped_files) {
                shell->dropped.take([pending](const Answer& a) { pending->send(a); });
                return TRUE;
            }
            Call call{name, payload, *shell->app};
            run_dialog_command(what, call, shell->window, [pending](const Answer& a) { pending->send(a); });
            return TRUE;
        }
        case config::Decision::Unknown:
            break;
    }
    const auto lane = CommandWorker::lane_for(name);
    shell->worker->submit(
        [name = std::move(name), payload = std::move(payload), app = shell->command_app,
         dispatch = shell->hooks->dispatch](const std::atomic<bool>&) {
            auto answer = dispatch ? dispatch(name, payload, app) : dispatch_command(name, payload, app);
            return answer ? *answer : not_found(name);
        },
        [pending](const Answer& a) { pending->send(a); }, lane);
    return TRUE;
}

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

// A later start on this profile reached this one: its window comes to the front.
void on_activate(GApplication*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (++shell->activations == 1 || !shell->window) return;  // the first is this start's own
    gtk_window_present(shell->window);
}

// SIGTERM, SIGINT, SIGHUP (logout, shutdown, Ctrl+C): the window closes as
// when the user closes it, so the page's engine ends in order and the exit
// code is 0.
gboolean on_stop_signal(gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (shell->notice)
        gtk_dialog_response(shell->notice, GTK_RESPONSE_DELETE_EVENT);
    else if (shell->window)
        gtk_window_close(shell->window);
    else if (shell->application)
        g_application_quit(G_APPLICATION(shell->application));
    return G_SOURCE_CONTINUE;
}

// Watches the stop signals for as long as it lives; then they have their
// default effect again.
class StopSignals {
public:
    explicit StopSignals(Shell& shell) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sources_.push_back(g_unix_signal_add(sig, on_stop_signal, &shell));
    }
    ~StopSignals() {
        for (guint id : sources_) g_source_remove(id);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::vector<guint> sources_;
};

std::string data_folder(const char* base, const std::string& identifier) {
    gchar* dir = g_build_filename(base, identifier.c_str(), "webview", nullptr);
    std::string out = dir;
    g_free(dir);
    return out;
}

WebKitWebView* make_web_view(Shell& shell) {
    const auto& ctx = *shell.context;
    std::string data_dir = data_folder(g_get_user_data_dir(), ctx.identity.identifier);
    std::string cache_dir = data_folder(g_get_user_cache_dir(), ctx.identity.identifier);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    webkit_web_context_register_uri_scheme(web, kScheme, on_scheme_request, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    // A secure context (the page hashes with the browser's cryptography) that may fetch its own files.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    // The message handler lives in the host's own script world, which only
    // the relay of the top frame uses: no frame's page script can reach it.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "hearthlog", kHostWorld);
    g_signal_connect(content, "script-message-with-reply-received::hearthlog", G_CALLBACK(on_invoke), &shell);
    std::string pattern = std::string(kScheme) + "://" + kHost + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    auto add_script = [&](const std::string& source, const char* world) {
        constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        constexpr auto when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
        WebKitUserScript* script =
            world ? webkit_user_script_new_for_world(source.c_str(), frames, when, world, allow, nullptr)
                  : webkit_user_script_new(source.c_str(), frames, when, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    add_script(host_relay_script(), kHostWorld);
    add_script(host_start_script(HostTransport::WebKitMessage), nullptr);
    if (!shell.hooks->start_script.empty()) add_script(shell.hooks->start_script, nullptr);
    if (!shell.hooks->frame_script.empty()) {
        WebKitUserScript* script = webkit_user_script_new(
            shell.hooks->frame_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
    g_object_unref(web);
    g_object_unref(content);

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, ctx.window.scripts_enabled);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &shell);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
    return view;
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

namespace {

// Said to a start that finds the lock taken: the other program is not
// reachable from here, so the user is told where to go on.
void show_already_running(Shell& shell) {
    std::string text = shell.app->product_name + "가 이미 실행 중이에요.";
    std::fprintf(stderr, "%s\n", text.c_str());
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                               text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "열려 있는 창에서 계속해 주세요.");
    gtk_window_set_title(GTK_WINDOW(dialog), shell.app->product_name.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    shell.notice = GTK_DIALOG(dialog);
    gtk_dialog_run(shell.notice);
    shell.notice = nullptr;
    gtk_widget_destroy(dialog);
}

// The application this start runs as, or none when another program holds the
// profile (it has then been asked to show its window, or the user was told).
GtkApplication* claim_profile(Shell& shell, Instances instances) {
    if (instances == Instances::Many) {
        GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(application), nullptr, nullptr);
        return application;
    }
    const std::string& id = shell.context->identity.identifier;
    GtkApplication* application = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
        std::fprintf(stderr, "session bus not usable for %s: %s\n", id.c_str(), error ? error->message : "?");
        g_clear_error(&error);
        g_object_unref(application);
        application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(application), nullptr, nullptr);
    } else if (g_application_get_is_remote(G_APPLICATION(application))) {
        // The running program gets the activation and brings its window up.
        g_application_run(G_APPLICATION(application), 0, nullptr);
        g_object_unref(application);
        return nullptr;
    }
    // Also on a bus: the other program may have started without one.
    InstanceLock lock = InstanceLock::take(devicekey::app_data_dir(*shell.app) + "/instance.lock",
                                           std::chrono::duration_cast<std::chrono::milliseconds>(kWaitForClosing));
    if (lock.state() == LockState::Unusable)
        std::fprintf(stderr, "no single-instance lock: %s\n", lock.error().c_str());
    if (lock.state() == LockState::Busy) {
        g_object_unref(application);
        show_already_running(shell);
        return nullptr;
    }
    shell.lock = lock;
    return application;
}

}  // namespace

void run_shell(const config::AppContext& context, const AppHandle& app, const ShellHooks& hooks, Instances instances) {
    // Before GTK and the web view start threads and processes.
    choose_web_renderer();
    use_system_allocator_for_web_engine();
    g_set_prgname(context.identity.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    if (!context.assets) throw std::runtime_error("no embedded page");

    Shell shell;
    shell.context = &context;
    shell.app = &app;
    shell.hooks = &hooks;
    StopSignals stop_signals(shell);
    shell.application = claim_profile(shell, instances);
    if (!shell.application) return;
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
}

}  // namespace hl::shell
