/*
 * Turns a window command and its call into a typed request. Static Fields tables name each payload
 * key, mark it required or optional, and bind it to a member. decode_window_request picks the
 * table by command and wraps the decoded keys in the matching request. dialog_text cuts text for
 * display to a byte and line limit without splitting a UTF-8 character.
 */
#include "main/window_requests.hpp"

#include "main/dispatch.hpp"

namespace hl {

const Fields<DialogFilter>& DialogFilter::fields() {
    // Built once on first use and shared by every later decode.
    static const Fields<DialogFilter> f{
        field(&DialogFilter::name, {"name"}, Presence::Required),
        field(&DialogFilter::extensions, {"extensions"}, Presence::Required),
    };
    return f;
}

const Fields<SaveDialogOptions>& SaveDialogOptions::fields() {
    static const Fields<SaveDialogOptions> f{
        field(&SaveDialogOptions::title, {"title"}, Presence::Optional, Position::MayEnd),
        field(&SaveDialogOptions::defaultPath, {"defaultPath"}, Presence::Optional, Position::MayEnd),
        field(&SaveDialogOptions::filters, {"filters"}, Presence::Optional, Position::MayEnd),
    };
    return f;
}

namespace {

// The payload keys of the save dialog and of the message and confirm dialogs.
struct SaveKeys {
    std::optional<SaveDialogOptions> options;

    static const Fields<SaveKeys>& fields() {
        static const Fields<SaveKeys> f{field(&SaveKeys::options, {"options"}, Presence::Optional)};
        return f;
    }
};

struct MessageKeys {
    std::string message;
    std::optional<std::string> title;
    std::optional<std::string> kind;

    static const Fields<MessageKeys>& fields() {
        static const Fields<MessageKeys> f{
            field(&MessageKeys::message, {"message"}, Presence::Required),
            field(&MessageKeys::title, {"title"}, Presence::Optional),
            field(&MessageKeys::kind, {"kind"}, Presence::Optional),
        };
        return f;
    }
};

}  // namespace

Result<WindowRequest> decode_window_request(WindowCommand what, const Call& call) {
    switch (what) {
        case WindowCommand::save_dialog: {
            auto keys = TRY(decode_keys<SaveKeys>(call));
            // A missing options key yields default options rather than an error.
            return WindowRequest{SaveDialogRequest{std::move(keys.options).value_or(SaveDialogOptions{})}};
        }
        case WindowCommand::message_dialog:
        case WindowCommand::confirm_dialog: {
            auto keys = TRY(decode_keys<MessageKeys>(call));
            // Message and confirm dialogs share their keys; the last flag is true only for
            // confirm.
            return WindowRequest{MessageDialogRequest{std::move(keys.message), std::move(keys.title),
                                                      std::move(keys.kind), what == WindowCommand::confirm_dialog}};
        }
        case WindowCommand::dropped_files:
            TRY(decode_keys<NoKeys>(call));
            return WindowRequest{DroppedFilesRequest{}};
        case WindowCommand::none:
            break;
    }
    // none reaches this line and reports the call's name as not found.
    return Err{not_found(call.name).error_text()};
}

std::string dialog_text(std::string_view text, std::size_t max_bytes, std::size_t max_lines) {
    std::size_t end = 0, lines = 1;
    while (end < text.size() && end < max_bytes) {
        // The newline that would begin a line past max_lines ends the cut: "a\nb\nc" with two
        // lines gives "a\nb…".
        if (text[end] == '\n' && ++lines > max_lines) break;
        ++end;
    }
    if (end >= text.size()) return std::string(text);
    // Back to the start of the character the cut falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

}  // namespace hl
