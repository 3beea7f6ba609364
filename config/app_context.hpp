// The application context: everything the window shell is given at start.
#pragma once

#include "config/app_config.hpp"
#include "model/embedded_asset.hpp"
#include "model/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace hl::config {

struct Version {
    unsigned major = 0, minor = 0, patch = 0;
};

struct Identity {
    std::string product_name;
    Version version;
    std::string version_text;
    std::string identifier;
};

// The one window; everything not named here is the toolkit's default.
struct WindowConfig {
    std::string label;
    std::string url;  // relative to the application's own origin
    std::string title;
    double width = 0, height = 0;  // inner size, logical pixels
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool centered = false;          // no position: the system places it
    bool drop_to_page = true;       // dropped files go to the page
    bool scripts_enabled = true;
};

struct BuildSettings {
    std::string dev_url;       // page development server, never used by a release
    std::string frontend_dir;  // where the built page is taken from, relative
};

struct PackageInfo {
    std::string name;
    Version version;
    std::vector<std::string> authors;
    std::string description;
    std::string build_package_name;
};

// 8-bit RGBA pixels in rows from the top.
struct Icon {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Which of the shell's own built-in commands the page may call.
enum class Decision { Allowed, Refused, Unknown };

struct ShellCommand {
    std::string key;  // "dialog|save"
    bool granted = false;
};

struct PermissionTable {
    std::vector<ShellCommand> commands;  // every built-in command the shell knows
    std::string window;                  // the window the grant is bound to

    // Unknown: the key is none of the shell's commands. Refused: a known
    // command that is not granted, or not to this window. (Pages of other
    // origins never reach the table: the shell answers only its own page.)
    Decision decide(std::string_view key, std::string_view window_label) const;
};

struct AppContext {
    Identity identity;
    WindowConfig window;
    BuildSettings build;
    PackageInfo package;
    const std::vector<EmbeddedAsset>* assets = nullptr;
    Icon default_icon;  // for windows that have none
    PermissionTable permissions;
};

// Parses "MAJOR.MINOR.PATCH"; "bad version" otherwise.
Result<Version> parse_version(std::string_view text);

// The program's picture: a pale ground, a pink ring edged in dark lines, a
// white disc and a bold navy "h" in the centre.
Icon draw_icon(unsigned size);

// Builds the context from the built-in values, the embedded page (kept by its
// address) and the program's window commands; fails when one of the values
// does not parse.
Result<AppContext> build_app_context(const std::vector<EmbeddedAsset>* assets,
                             const std::vector<std::string_view>& window_commands);

// The table of the shell's built-in commands: the program's window commands
// granted, then the shell's others, which are not.
PermissionTable permission_table(const std::vector<std::string_view>& window_commands);

}  // namespace hl::config
