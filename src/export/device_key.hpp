// The device's Ed25519 signing key, kept in the user's data folder.
#pragma once

#include "model/app_handle.hpp"
#include "model/result.hpp"

#include <array>
#include <string>

namespace hl::devicekey {

struct DeviceKey {
    std::array<unsigned char, 64> secret;  // seed followed by the public key
    std::array<unsigned char, 32> public_key;
};

// $XDG_DATA_HOME/<identifier> (~/.local/share/<identifier> when the variable is
// unset or not absolute); empty when no home folder is known.
std::string app_data_dir(const AppHandle& app);

// Loads the key file, or makes the key on first use; or the error text.
// Nothing is cached.
Result<DeviceKey> load_or_create_device_key(const AppHandle& app);

}  // namespace hl::devicekey
