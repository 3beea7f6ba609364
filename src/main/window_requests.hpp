// What the page asks of the window's own commands (the dialogs and the
// dropped files), decoded from a call's payload. The window and the test
// bridge both decode with this, so a payload is taken or refused alike on
// either route; only the user's answer differs.
#pragma once

#include "main/call.hpp"
#include "main/commands.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hl {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;

    static constexpr const char* record_name = "DialogFilter";
    static const Fields<DialogFilter>& fields();
};

struct SaveDialogOptions {
    std::optional<std::string> title;
    std::optional<std::string> defaultPath;
    std::optional<std::vector<DialogFilter>> filters;

    static constexpr const char* record_name = "SaveDialogOptions";
    static const Fields<SaveDialogOptions>& fields();
};

struct SaveDialogRequest {
    SaveDialogOptions options;
};

// A message box (OK) or a confirmation (OK and Cancel).
struct MessageDialogRequest {
    std::string message;
    std::optional<std::string> title;
    std::optional<std::string> kind;  // "warning", "error"; anything else: information
    bool confirm = false;
};

struct DroppedFilesRequest {};

using WindowRequest = std::variant<SaveDialogRequest, MessageDialogRequest, DroppedFilesRequest>;

// The request of a window command's call, or the rejection text of a payload
// that does not decode ("invalid args `{key}` for command `{name}`: ...").
Result<WindowRequest> decode_window_request(WindowCommand what, const Call& call);

// What a dialog shows of a text: at most `max_bytes` bytes and `max_lines`
// lines, cut before a character and followed by "…" when cut. A box laid out
// from megabytes of text would hold the window's loop for as long.
std::string dialog_text(std::string_view text, std::size_t max_bytes, std::size_t max_lines);

inline constexpr std::size_t kDialogMessageBytes = 4096;
inline constexpr std::size_t kDialogMessageLines = 40;
inline constexpr std::size_t kDialogTitleBytes = 200;

}  // namespace hl
