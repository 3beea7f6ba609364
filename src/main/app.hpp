// The handle of this build.
#pragma once

#include "model/app_handle.hpp"

namespace hl {

// The handle of this build, filled from the built-in configuration.
AppHandle default_app_handle();

}  // namespace hl
