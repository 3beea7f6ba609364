// The web view: its data folders, the host's scripts and message handler, and
// its handlers of loading, drops and navigation.
#include "main/shell/shell_state.hpp"

#include "main/host_script.hpp"
#include "main/shell/navigation.hpp"
#include "main/shell/store_files.hpp"

#include <cstdio>
#include <string>

namespace hl::shell {

namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (event != WEBKIT_LOAD_FINISHED || shell->loaded_once) return;
    shell->loaded_once = true;
    if (shell->hooks->page_loaded) shell->hooks->page_loaded(view, shell->window);
}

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

std::string data_folder(const char* base, const std::string& identifier) {
    gchar* dir = g_build_filename(base, identifier.c_str(), "webview", nullptr);
    std::string out = dir;
    g_free(dir);
    return out;
}

}  // namespace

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
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kCallHandler, kHostWorld);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kCallHandler).c_str(),
                     G_CALLBACK(on_invoke), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBatchHandler, kHostWorld);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBatchHandler).c_str(),
                     G_CALLBACK(on_invoke_batch), &shell);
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
    add_script(host_relay_script(shell.hooks->max_message_bytes), kHostWorld);
    add_script(host_start_script(HostTransport::WebKitMessage), nullptr);
    // A database file cut short would be opened as an empty store and written
    // over: the page is told, and opens none.
    const std::vector<std::string> cut = cut_store_files(data_dir);
    for (const std::string& file : cut) std::fprintf(stderr, "page store file cut short: %s\n", file.c_str());
    if (!cut.empty()) {
        add_script("Object.defineProperty(window, '__HEARTHLOG_STORE_CUT__', { value: true });", nullptr);
    }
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

}  // namespace hl::shell
