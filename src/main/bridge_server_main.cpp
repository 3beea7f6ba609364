// hearthlog-bridge [--port N] [--save-dir DIR]
// Test support: serves the embedded page on 127.0.0.1 with the host start-up
// script, so that a browser runs it as inside the desktop host; the page's
// invoke calls are routed as in the window and the program's commands run
// by answer_command (test_bridge::answer_invoke). Prints its address as the
// first line.
//
// The commands run with the device key, so a request's head is checked before
// its body is read (check_request_head): a refused request is answered and its
// connection closed at once. A head must come whole within ten seconds, else
// its connection is closed. Connections are accepted here rather than by the
// HTTP library (with the system's largest backlog), so that running out of
// file descriptors only pauses accepting. The library closes such a connection
// after each answer, so every answer says so: a client that kept it for its
// next request would see it closed under that request.
#include "main/app.hpp"
#include "main/asset_lookup.hpp"
#include "main/assets.hpp"
#include "main/host_script.hpp"
#include "main/loop.hpp"
#include "main/test_bridge.hpp"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <sys/socket.h>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

namespace {

struct Server {
    SoupServer* soup = nullptr;
    GSocket* listener = nullptr;
    GSource* accepting = nullptr;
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

// Answers with `refusal` and closes the connection, leaving the body unread.
void refuse(SoupServerMessage* msg, const hl::test_bridge::Refusal& refusal) {
    GIOStream* stream = soup_server_message_steal_connection(msg);  // msg may be gone after this
    if (!stream) return;
    const std::string text = refusal.reason + "\n";
    const std::string out = "HTTP/1.1 " + std::to_string(refusal.status) + " " + refusal.reason +
                            "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                            "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + text;
    GOutputStream* o = g_io_stream_get_output_stream(stream);
    g_output_stream_write_all(o, out.data(), out.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(o, nullptr, nullptr);
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
}

// The time left for a request's head: set when the request begins, dropped
// once its head has been read; when it runs out, the connection is shut down.
struct HeadTimer {
    guint source = 0;
    SoupServerMessage* msg = nullptr;  // not owned: the timer goes with the message
};

constexpr const char* kHeadTimerKey = "hearthlog-head-timer";
// The accepted socket, kept on the peer's address that the library holds for
// the connection (it gives no socket for a connection it did not accept).
constexpr const char* kSocketKey = "hearthlog-socket";

void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer) {
    auto* timer = new HeadTimer{0, msg};
    timer->source = g_timeout_add_seconds(
        hl::test_bridge::kHeadTimeoutSeconds,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<HeadTimer*>(data);
            t->source = 0;
            // The library sees the connection end and drops the request.
            GSocketAddress* peer = soup_server_message_get_remote_address(t->msg);
            auto* socket = peer ? static_cast<GSocket*>(g_object_get_data(G_OBJECT(peer), kSocketKey)) : nullptr;
            if (socket) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
            return G_SOURCE_REMOVE;
        },
        timer);
    g_object_set_data_full(G_OBJECT(msg), kHeadTimerKey, timer, [](gpointer data) {
        auto* t = static_cast<HeadTimer*>(data);
        if (t->source) g_source_remove(t->source);
        delete t;
    });
}

// Runs once a request's head is read, before its body.
void check_head(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer user) {
    auto* server = static_cast<Server*>(user);
    g_object_set_data(G_OBJECT(msg), kHeadTimerKey, nullptr);  // the head came in time
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    hl::test_bridge::RequestHead head;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            auto* h = static_cast<hl::test_bridge::RequestHead*>(data);
            if (g_ascii_strcasecmp(name, "Host") == 0) h->hosts.emplace_back(value);
            if (g_ascii_strcasecmp(name, "Origin") == 0) h->origins.emplace_back(value);
            if (g_ascii_strcasecmp(name, "Content-Length") == 0) h->content_lengths.emplace_back(value);
        },
        &head);
    GUri* uri = soup_server_message_get_uri(msg);
    const char* uri_host = uri ? g_uri_get_host(uri) : nullptr;
    if (uri_host) {
        head.target_authority = uri_host;
        if (g_uri_get_port(uri) > 0) head.target_authority += ":" + std::to_string(g_uri_get_port(uri));
    }
    // The length itself is read from the fields as sent: the library takes a
    // sign, and the last of several fields.
    switch (soup_message_headers_get_encoding(headers)) {
        case SOUP_ENCODING_CONTENT_LENGTH:
        case SOUP_ENCODING_NONE:
            break;
        default:
            head.chunked = true;
    }
    if (auto refusal = hl::test_bridge::check_request_head(head, server->port)) refuse(msg, *refusal);
}

void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer user) {
    auto* server = static_cast<Server*>(user);
    std::string method = soup_server_message_get_method(msg);
    std::string_view p = path ? path : "/";
    // Host, Origin and the body's size were checked on the head (check_head).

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

void start_accepting(Server* server);

// Takes the waiting connections. Out of file descriptors (or any other failure
// to accept), it pauses for a moment instead of spinning or giving up.
gboolean on_incoming(GSocket* listener, GIOCondition, gpointer user) {
    auto* server = static_cast<Server*>(user);
    for (int i = 0; i < 32; ++i) {
        GError* error = nullptr;
        GSocket* client = g_socket_accept(listener, nullptr, &error);
        if (!client) {
            const bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (drained) return G_SOURCE_CONTINUE;
            g_source_unref(server->accepting);
            server->accepting = nullptr;
            hl::run_on_loop([server] { start_accepting(server); }, 100);
            return G_SOURCE_REMOVE;
        }
        GSocketConnection* connection = g_socket_connection_factory_create_connection(client);
        GSocketAddress* local = g_socket_get_local_address(client, nullptr);
        GSocketAddress* remote = g_socket_get_remote_address(client, nullptr);
        if (remote) g_object_set_data_full(G_OBJECT(remote), kSocketKey, g_object_ref(client), g_object_unref);
        if (local && remote) soup_server_accept_iostream(server->soup, G_IO_STREAM(connection), local, remote, nullptr);
        if (local) g_object_unref(local);
        if (remote) g_object_unref(remote);
        g_object_unref(connection);
        g_object_unref(client);
    }
    return G_SOURCE_CONTINUE;
}

void start_accepting(Server* server) {
    server->accepting = g_socket_create_source(server->listener, G_IO_IN, nullptr);
    g_source_set_callback(server->accepting, G_SOURCE_FUNC(on_incoming), server, nullptr);
    g_source_attach(server->accepting, nullptr);
}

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
    server.soup = soup;
    g_signal_connect(soup, "request-started", G_CALLBACK(on_request_started), nullptr);
    soup_server_add_early_handler(soup, nullptr, check_head, &server, nullptr);
    soup_server_add_handler(soup, nullptr, handle, &server, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    g_object_unref(loopback);
    server.listener = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    if (server.listener) g_socket_set_listen_backlog(server.listener, SOMAXCONN);
    bool listening = server.listener && g_socket_bind(server.listener, address, TRUE, &error) &&
                     g_socket_listen(server.listener, &error);
    g_object_unref(address);
    GSocketAddress* bound_address = listening ? g_socket_get_local_address(server.listener, &error) : nullptr;
    if (!bound_address) {
        std::cerr << "hearthlog-bridge: cannot listen: " << (error ? error->message : "unknown error") << "\n";
        if (error) g_error_free(error);
        if (server.listener) g_object_unref(server.listener);
        g_object_unref(soup);
        return 1;
    }
    g_socket_set_blocking(server.listener, FALSE);
    unsigned bound = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound_address));
    g_object_unref(bound_address);
    server.port = bound;
    std::cout << "http://127.0.0.1:" << bound << "/" << std::endl;
    start_accepting(&server);

    main_loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, on_signal, nullptr);
    g_unix_signal_add(SIGTERM, on_signal, nullptr);
    g_main_loop_run(main_loop);
    g_main_loop_unref(main_loop);
    if (server.accepting) {
        g_source_destroy(server.accepting);
        g_source_unref(server.accepting);
    }
    g_socket_close(server.listener, nullptr);
    g_object_unref(server.listener);
    soup_server_disconnect(soup);
    g_object_unref(soup);
    return 0;
}
