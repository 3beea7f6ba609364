// Serving the embedded page, and the dropped files, from the application's own origin.
#include "main/shell/shell_state.hpp"

#include "main/asset_lookup.hpp"

#include <string>

namespace hl::shell {

// Every request on the application's scheme ends here: one for another origin or a path that is
// neither dropped nor embedded is finished with a not-found error, and an embedded file is
// answered from memory.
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
    // Escapes are decoded before the lookup, so "/a%20b.js" is looked up as "/a b.js"; when
    // decoding fails, the raw path is used as it came.
    char* unescaped = g_uri_unescape_string(raw_path ? raw_path : "", nullptr);
    std::string path = unescaped ? unescaped : (raw_path ? raw_path : "");
    g_free(unescaped);
    // A dropped file wins over an embedded one of the same path, and a request it takes is not
    // looked at again.
    if (shell->dropped.serve(request, path)) return;

    ServedAsset asset = lookup_asset(*shell->context->assets, path);
    // An empty asset path is how the lookup says it found nothing.
    if (asset.path.empty()) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the page is not embedded");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // The bytes live as long as the program: served without a copy.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset.bytes.data(),
                                                               static_cast<gssize>(asset.bytes.size()), nullptr);
    // The length given here is the same number later sent as Content-Length.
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
    // Both references are dropped only after the response has been handed to the request.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace hl::shell
