// Lookup of the embedded page's files by request path.
#pragma once

#include "main/assets.hpp"

#include <string_view>
#include <vector>

namespace hl {

struct ServedAsset {
    std::string_view path;  // the table entry that answered
    std::string_view bytes;
    std::string_view content_type;
};

// A leading slash is dropped and an empty path becomes index.html; the path is
// tried as it is, with ".html", with "/index.html", and last index.html itself.
// Empty bytes only when the table has no index.html.
ServedAsset lookup_asset(const std::vector<EmbeddedAsset>& table, std::string_view request_path);

// Content type by file extension ("text/html", "text/javascript", ...).
std::string_view content_type_for(std::string_view path);

}  // namespace hl
