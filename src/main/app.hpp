// This build's handle and application context.
#pragma once

#include "config/app_context.hpp"
#include "model/app_handle.hpp"

namespace hl {

// The handle of this build, filled from the built-in configuration.
AppHandle default_app_handle();

// The context of this build: the built-in configuration with the embedded page
// and the permission table below.
Result<config::AppContext> default_app_context();

// The shell's built-in commands with this build's grant: the command table's
// window commands.
config::PermissionTable default_permission_table();

}  // namespace hl
