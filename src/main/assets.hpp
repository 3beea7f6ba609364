// The built page, embedded in the executable.
#pragma once

#include "model/embedded_asset.hpp"

#include <vector>

namespace hl {

// Every file of the built page, sorted by path.
const std::vector<EmbeddedAsset>& embedded_assets();

}  // namespace hl
