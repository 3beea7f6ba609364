/*
 * Assembles the application's startup context from the built-in constants: the version text is
 * split into three numbers and the development address is checked, then the identity, window,
 * build and package fields are filled. A 32-pixel default icon is drawn by sampling a geometric
 * picture defined in 32 units. Access is settled by a permission table that lists the given window
 * commands as granted and the shell's own commands as refused; decide looks up a command key and
 * the calling window's label in it.
 */
#include "config/app_context.hpp"

#include <charconv>
#include <cmath>

namespace hl::config {

namespace {

constexpr const char* kDevUrl = "http://localhost:1420/";
constexpr const char* kFrontendDir = "../dist";

// The shell's built-in commands that the grant leaves out: dialogs the page
// may not open and the calls that would change the window. The ones granted
// are the program's window commands.
constexpr std::pair<const char*, bool> kShellCommands[] = {
    {"dialog|ask", false},
    {"dialog|open", false},
    {"window|center", false},
    {"window|close", false},
    {"window|create", false},
    {"window|destroy", false},
    {"window|hide", false},
    {"window|maximize", false},
    {"window|minimize", false},
    {"window|request_user_attention", false},
    {"window|set_always_on_bottom", false},
    {"window|set_always_on_top", false},
    {"window|set_closable", false},
    {"window|set_decorations", false},
    {"window|set_focus", false},
    {"window|set_fullscreen", false},
    {"window|set_icon", false},
    {"window|set_max_size", false},
    {"window|set_maximizable", false},
    {"window|set_min_size", false},
    {"window|set_minimizable", false},
    {"window|set_position", false},
    {"window|set_resizable", false},
    {"window|set_size", false},
    {"window|set_skip_taskbar", false},
    {"window|set_title", false},
    {"window|show", false},
    {"window|start_dragging", false},
    {"window|toggle_maximize", false},
    {"window|unmaximize", false},
    {"window|unminimize", false},
};

Result<unsigned> parse_number(std::string_view& rest, bool last) {
    auto end = last ? rest.size() : rest.find('.');
    if (end == std::string_view::npos || end == 0) return Err{"bad version"};
    std::string_view part = rest.substr(0, end);
    if (part.size() > 1 && part.front() == '0') return Err{"bad version"};
    unsigned value = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || p != part.data() + part.size()) return Err{"bad version"};
    rest.remove_prefix(last ? end : end + 1);
    return value;
}

Result<void> check_dev_url(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme) return Err{"bad development address"};
    std::string_view rest = url.substr(scheme.size());
    auto colon = rest.find(':');
    auto slash = rest.find('/');
    // After the scheme there must be a host, then a colon and then a slash: for "h:80/" the colon
    // is at 1, the slash at 4 and the port is "80"; "h/x:1" fails because the slash comes first.
    if (colon == 0 || colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
        return Err{"bad development address"};
    std::string_view port = rest.substr(colon + 1, slash - colon - 1);
    unsigned value = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The port must be all digits, from 1 to 65535; an empty port, as in "h:/", fails.
    if (port.empty() || ec != std::errc{} || p != port.data() + port.size() || value == 0 || value > 65535)
        return Err{"bad development address"};
    return {};
}

struct Rgb {
    double r, g, b;
};

// The colour at a point of the 32-unit picture.
Rgb icon_colour(double x, double y) {
    constexpr Rgb ground{0xF6, 0xF7, 0xFB}, pink{0xFF, 0xEB, 0xF3}, white{0xFF, 0xFF, 0xFF},
        navy{0x11, 0x17, 0x25};
    const double r = std::hypot(x - 16, y - 16);
    // The "h": a stem, an arch and a right leg.
    const bool stem = x >= 10.5 && x <= 13.5 && y >= 8 && y <= 24;
    const double arch_r = std::hypot(x - 16.75, y - 17);
    const bool arch = y <= 17 && x >= 12 && arch_r >= 2.6 && arch_r <= 5.75;
    const bool leg = x >= 19.35 && x <= 22.5 && y >= 17 && y <= 24;
    // The letter is tested first, so it is drawn over the rings: white inside radius 12, then thin
    // navy, pink and navy bands out to radius 15, ground beyond.
    if (stem || arch || leg) return navy;
    if (r < 12) return white;
    if (r < 12.6) return navy;
    if (r < 14.4) return pink;
    if (r < 15) return navy;
    return ground;
}

}  // namespace

// Each pixel averages a 4×4 grid of samples at sub-pixel centres, scaled into the 32-unit picture:
// at size 32 the unit is 1, and pixel 0 samples x = 0.125, 0.375, 0.625 and 0.875. Pixels are
// stored row by row, four bytes each, always opaque.
Icon draw_icon(unsigned size) {
    Icon icon{size, size, std::vector<unsigned char>(size * size * 4u)};
    constexpr int kSamples = 4;  // per axis, for smooth edges
    const double unit = 32.0 / size;
    for (unsigned py = 0; py < size; ++py) {
        for (unsigned px = 0; px < size; ++px) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    Rgb c = icon_colour((px + (sx + 0.5) / kSamples) * unit, (py + (sy + 0.5) / kSamples) * unit);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            unsigned char* out = &icon.rgba[(py * size + px) * 4u];
            constexpr double n = kSamples * kSamples;
            out[0] = static_cast<unsigned char>(std::lround(sum.r / n));
            out[1] = static_cast<unsigned char>(std::lround(sum.g / n));
            out[2] = static_cast<unsigned char>(std::lround(sum.b / n));
            out[3] = 0xFF;
        }
    }
    return icon;
}

Result<Version> parse_version(std::string_view text) {
    Version v;
    v.major = TRY(parse_number(text, false));
    v.minor = TRY(parse_number(text, false));
    v.patch = TRY(parse_number(text, true));
    return v;
}

// The first entry with this key decides: Allowed only if it is granted and the caller is the
// table's window, Refused otherwise, and Unknown when no entry has the key.
Decision PermissionTable::decide(std::string_view key, std::string_view window_label) const {
    for (const auto& c : commands) {
        if (c.key != key) continue;
        return c.granted && window_label == window ? Decision::Allowed : Decision::Refused;
    }
    return Decision::Unknown;
}

// Window commands go in before the shell commands, so when a name appears in both, decide sees the
// granted entry first.
PermissionTable permission_table(const std::vector<std::string_view>& window_commands) {
    PermissionTable table;
    table.window = kWindowLabel;
    for (std::string_view name : window_commands) table.commands.push_back({std::string(name), true});
    for (const auto& [key, granted] : kShellCommands) table.commands.push_back({key, granted});
    return table;
}

// The context keeps the `assets` pointer, not a copy, so the vector it points to must outlive the
// context's use of it.
Result<AppContext> build_app_context(const std::vector<EmbeddedAsset>* assets,
                                     const std::vector<std::string_view>& window_commands) {
    AppContext ctx;
    Version version = TRY(parse_version(kVersion));
    TRY(check_dev_url(kDevUrl));

    ctx.identity = {kProductName, version, kVersion, kIdentifier};

    ctx.window.label = kWindowLabel;
    ctx.window.url = kWindowUrl;
    ctx.window.title = kProductName;
    ctx.window.width = kWindowWidth;
    ctx.window.height = kWindowHeight;

    ctx.build = {kDevUrl, kFrontendDir};
    ctx.package = {kProductName, version, {"you"}, kDescription, kProductName};
    ctx.assets = assets;
    ctx.default_icon = draw_icon(32);
    ctx.permissions = permission_table(window_commands);
    return ctx;
}

}  // namespace hl::config
