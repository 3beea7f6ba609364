// A file of the built page as the executable holds it.
#pragma once

#include <string_view>

namespace hl {

struct EmbeddedAsset {
    std::string_view path;  // with a leading slash, e.g. "/index.html"
    std::string_view bytes;
};

}  // namespace hl
