// hearthlog-bridge [--port N] [--save-dir DIR]
// Test support: serves the embedded page on 127.0.0.1 with the host start-up
// script, so that a browser runs it as inside the desktop host; the page's
// invoke calls reach dispatch_command. Prints its address as the first line.
#include "app.hpp"
#include "asset_lookup.hpp"
#include "assets.hpp"
#include "host_script.hpp"
#include "test_bridge.hpp"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

namespace {

struct Server {
    unsigned port = 0;
    hl::test_bridge::Session session;
    hl::AppHandle app;
    std::string start_script;
};

void set_body(SoupServerMessage* msg, guint status, const char* type, std::string body) {
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
}

void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer user) {
    auto* server = static_cast<Server*>(user);
    std::string method = soup_server_message_get_method(msg);
    std::string_view p = path ? path : "/";
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const char* host = soup_message_headers_get_one(headers, "Host");
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (!hl::test_bridge::request_allowed(host ? host : "", origin ? origin : "", server->port)) {
        return set_body(msg, SOUP_STATUS_FORBIDDEN, "text/plain", "forbidden\n");
    }

    if (p == "/__hearthlog/invoke") {
        if (method != "POST") return set_body(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "POST only\n");
        SoupMessageBody* body = soup_server_message_get_request_body(msg);
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string text(data ? data : "", size);
        g_bytes_unref(bytes);
        return set_body(msg, SOUP_STATUS_OK, "application/json",
                        hl::test_bridge::answer_invoke(text, server->session, server->app));
    }
    if (p == "/__hearthlog/dialogs") {
        return set_body(msg, SOUP_STATUS_OK, "application/json", hl::test_bridge::dialogs_json(server->session));
    }
    if (method != "GET" && method != "HEAD") {
        return set_body(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "GET only\n");
    }
    hl::ServedAsset asset = hl::lookup_asset(hl::embedded_assets(), p);
    if (asset.bytes.empty() && asset.path.empty()) {
        return set_body(msg, SOUP_STATUS_NOT_FOUND, "text/plain", "not found\n");
    }
    std::string bytes(asset.bytes);
    if (asset.content_type == "text/html") bytes = hl::test_bridge::inject_start_script(bytes, server->start_script);
    std::string type(asset.content_type);
    if (type.rfind("text/", 0) == 0 || type == "application/json") type += "; charset=utf-8";
    set_body(msg, SOUP_STATUS_OK, type.c_str(), std::move(bytes));
}

int usage(const std::string& why) {
    std::cerr << "hearthlog-bridge: " << why << "\n"
              << "usage: hearthlog-bridge [--port N] [--save-dir DIR]\n";
    return 2;
}

GMainLoop* main_loop = nullptr;

gboolean on_signal(gpointer) {
    if (main_loop) g_main_loop_quit(main_loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned port = 0;
    Server server;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            std::string v = argv[++i];
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
            if (ec != std::errc() || end != v.data() + v.size() || port > 65535) return usage("bad port " + v);
        } else if (a == "--save-dir" && i + 1 < argc) {
            server.session.save_dir = std::filesystem::path(argv[++i]);
        } else {
            return usage("unexpected argument " + a);
        }
    }
    server.app = hl::default_app_handle();
    server.start_script = hl::host_start_script(hl::HostTransport::HttpPost);

    SoupServer* soup = soup_server_new("server-header", "hearthlog-bridge", nullptr);
    soup_server_add_handler(soup, nullptr, handle, &server, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    g_object_unref(loopback);
    gboolean listening = soup_server_listen(soup, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    if (!listening) {
        std::cerr << "hearthlog-bridge: cannot listen: " << (error ? error->message : "unknown error") << "\n";
        if (error) g_error_free(error);
        g_object_unref(soup);
        return 1;
    }
    GSList* uris = soup_server_get_uris(soup);
    unsigned bound = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    server.port = bound;
    std::cout << "http://127.0.0.1:" << bound << "/" << std::endl;

    main_loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, on_signal, nullptr);
    g_unix_signal_add(SIGTERM, on_signal, nullptr);
    g_main_loop_run(main_loop);
    g_main_loop_unref(main_loop);
    soup_server_disconnect(soup);
    g_object_unref(soup);
    return 0;
}
