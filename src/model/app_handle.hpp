// The running application as command bodies see it.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace hl {

struct AppHandle {
    std::string product_name;  // "hearthlog"
    std::string version;       // package version, "1.0.43"
    std::string identifier;    // names the per-user data folder
    std::filesystem::path executable;  // the running executable, empty when unknown
    // Set once the window is closing; a command that waits long (the update
    // check) gives up when it is. None outside the window.
    const std::atomic<bool>* closing = nullptr;
};

}  // namespace hl
