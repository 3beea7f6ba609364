/*
 * Maps a request path to an embedded file and a file name to a content type. lookup_asset strips
 * one leading slash and tries its candidates in order through find_exact, which binary-searches
 * the table. For example, "/notes" tries "/notes", "/notes.html", "/notes/index.html", then
 * "/index.html".
 */
#include "main/asset_lookup.hpp"

#include <algorithm>
#include <string>

namespace hl {

namespace {

const EmbeddedAsset* find_exact(const std::vector<EmbeddedAsset>& table, std::string_view rel) {
    // Table paths begin with a slash, so one is added back to the key. lower_bound needs the table
    // sorted by path; an unsorted table would miss entries that are there.
    std::string key = "/" + std::string(rel);
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const EmbeddedAsset& a, const std::string& k) { return a.path < k; });
    return it != table.end() && it->path == key ? &*it : nullptr;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    auto dot = path.rfind('.');
    // The extension is everything after the last dot, compared case-sensitively. So "logo.PNG" and
    // a path with no dot both fall through to "application/octet-stream".
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    if (ext == "html" || ext == "htm") return "text/html";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css") return "text/css";
    if (ext == "json") return "application/json";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "webp") return "image/webp";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "ico") return "image/vnd.microsoft.icon";
    if (ext == "woff2") return "font/woff2";
    if (ext == "txt") return "text/plain";
    return "application/octet-stream";
}

ServedAsset lookup_asset(const std::vector<EmbeddedAsset>& table, std::string_view request_path) {
    std::string_view rel = request_path;
    if (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    std::string base = rel.empty() ? std::string("index.html") : std::string(rel);
    const EmbeddedAsset* hit = find_exact(table, base);
    if (!hit) hit = find_exact(table, base + ".html");
    if (!hit) hit = find_exact(table, base + "/index.html");
    if (!hit) hit = find_exact(table, "index.html");
    // Reached only when even "/index.html" is missing, giving an empty path and empty bytes.
    if (!hit) return {};
    return {hit->path, hit->bytes, content_type_for(hit->path)};
}

}  // namespace hl
