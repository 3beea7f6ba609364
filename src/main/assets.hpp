// The built page, embedded in the executable.
#pragma once

#include <string_view>
#include <vector>

namespace hl {

struct EmbeddedAsset {
    std::string_view path;  // with a leading slash, e.g. "/index.html"
    std::string_view bytes;
};

// Every file of the built page, sorted by path.
const std::vector<EmbeddedAsset>& embedded_assets();

}  // namespace hl
