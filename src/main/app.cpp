/*
 * Builds this build's handle, context and permission table from the built-in configuration. The
 * context and the permission table are both given the same list: the names of the command table's
 * entries that need a window, gathered by window_commands in table order.
 */
#include "main/app.hpp"

#include "config/app_config.hpp"
#include "main/assets.hpp"
#include "main/commands.hpp"
#include "main/startup.hpp"

#include <string_view>
#include <vector>

namespace hl {

namespace {

std::vector<std::string_view> window_commands() {
    std::vector<std::string_view> names;
    for (const Command& c : command_table())
        if (c.needs_window()) names.push_back(c.name);
    return names;
}

}  // namespace

AppHandle default_app_handle() {
    // When running_executable has no value, the handle carries an empty path instead of failing.
    return {config::kProductName, config::kVersion, config::kIdentifier,
            startup::running_executable().value_or(std::filesystem::path())};
}

Result<config::AppContext> default_app_context() { return config::build_app_context(&embedded_assets(), window_commands()); }

config::PermissionTable default_permission_table() { return config::permission_table(window_commands()); }

}  // namespace hl
