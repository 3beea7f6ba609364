// The newest release as the host lists it: its version and assets.
#pragma once

#include "model/result.hpp"

#include <string>
#include <vector>

namespace hl::update {

struct Asset {
    std::string name, url;
};

struct Release {
    std::string tag, version;
    std::vector<Asset> assets;
};

// Reads the listing; a JsonError or ReleaseError when it is no release.
Result<Release> parse_release(const std::string& text);

}  // namespace hl::update
