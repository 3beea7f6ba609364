// The application's built-in identity and window.
#pragma once

namespace hl::config {

// build_app_context uses this as the product name, the window title and in the package fields.
inline constexpr const char* kProductName = "hearthlog";
// Must be three dot-separated numbers without leading zeros, or build_app_context fails.
inline constexpr const char* kVersion = "1.0.43";
inline constexpr const char* kIdentifier = "co.hearthlog.app";
inline constexpr const char* kDescription = "hearthlog - 한 줄 기록 → 케이스 타임라인";

inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowUrl = "index.html";
inline constexpr double kWindowWidth = 460;
inline constexpr double kWindowHeight = 680;

}  // namespace hl::config
