#include "app.hpp"

#include "app_config.hpp"

#include <system_error>

namespace hl {

AppHandle default_app_handle() {
    AppHandle app{config::kProductName, config::kVersion, config::kIdentifier, {}};
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) app.executable = exe;
    return app;
}

}  // namespace hl
