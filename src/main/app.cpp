#include "main/app.hpp"

#include "app_config.hpp"
#include "main/startup.hpp"

namespace hl {

AppHandle default_app_handle() {
    return {config::kProductName, config::kVersion, config::kIdentifier,
            startup::running_executable().value_or(std::filesystem::path())};
}

}  // namespace hl
