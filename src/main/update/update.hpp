// Self-update from the project's release host: newest release, signed asset,
// replacement of the executable that never leaves the path empty.
#pragma once

#include "model/app_handle.hpp"
#include "model/result.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

namespace hl::update {

// The code host's public API; plain http is accepted only for loopback hosts.
inline constexpr std::string_view kReleaseApi = "https://api.github.com";
inline constexpr std::string_view kOwner = "tallpines";
inline constexpr std::string_view kRepository = "hearthlog";

#ifdef _WIN32
inline constexpr std::string_view kTarget = "x86_64-pc-windows-msvc";
inline constexpr std::string_view kExecutableName = "hearthlog.exe";
#else
inline constexpr std::string_view kTarget = "x86_64-unknown-linux-gnu";
inline constexpr std::string_view kExecutableName = "hearthlog";
#endif

// The publisher's release key (Base64 of 32 bytes), a build setting.
std::string_view publisher_public_key();

struct Config {
    std::string api_base{kReleaseApi};
    std::string owner{kOwner};
    std::string repository{kRepository};
    std::string executable_name{kExecutableName};  // also the entry taken from a zip archive
    std::string target{kTarget};                    // an asset is chosen only if its name contains it
    std::string current_version;
    std::filesystem::path executable;  // the file replaced
    std::string public_key{publisher_public_key()};
    bool show_progress = true;
    // Status lines, question and progress bar; standard error when null, so
    // that a caller's standard output holds only its own answer.
    std::ostream* out = nullptr;
    std::istream* in = nullptr;   // the answer; standard input when null
    std::filesystem::path temp_root;  // parent of the download folder; the system's when empty
    long connect_timeout_s = 10;
    long request_timeout_s = 20;   // whole listing or signature request
    // A download is given up as stalled when it gets less than
    // `stall_bytes_per_s` on average over `stall_timeout_s`.
    long stall_timeout_s = 30;
    long stall_bytes_per_s = 1024;
    long total_timeout_s = 300;    // the whole check, every request included
    std::size_t max_listing_bytes = 4u << 20;
    std::size_t max_asset_bytes = 512u << 20;
    const std::atomic<bool>* cancel = nullptr;  // once set, a request under way gives up
};

// A configuration that was checked and can run.
struct Facility {
    Config config;
    std::array<unsigned char, 32> public_key{};
    bool loopback_http = false;  // api_base is plain http on a loopback host
};

// A check that went through: nothing newer, or the newer release installed.
struct UpToDate {};
struct Updated {
    std::string version;
};
using Done = std::variant<UpToDate, Updated>;

// Checks the configuration; the error text when it cannot run. An error text
// starts with its kind ("ReleaseError: ...").
Result<Facility> build(Config config);

// Checks for a newer release and installs it.
Result<Done> run(const Facility& facility);

// The configuration this program runs with.
Config program_config(const AppHandle& app);

// Builds and runs the facility and words the answer for the page.
Result<std::string> check_and_update(Config config);

// The text a release asset's signature covers: a fixed first line, the
// release's version, the asset's name and the SHA-256 of its bytes, one per
// line, each line ended by a line feed:
//   hearthlog release signature v1
//   version: 1.0.44
//   asset: hearthlog-1.0.44-x86_64-unknown-linux-gnu.zip
//   sha256: <64 lower-case hex digits>
std::string signed_release_text(std::string_view version, std::string_view asset_name, std::string_view bytes);

// Semantic versions (build metadata ignored for precedence).
// Negative, zero or positive like strcmp; a SemVerError on a bad version.
Result<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace hl::update
