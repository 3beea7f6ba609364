#include "main/shell/dialogs.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hl::shell {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;

    static constexpr const char* record_name = "DialogFilter";
    static const Fields<DialogFilter>& fields() {
        static const Fields<DialogFilter> f{
            field(&DialogFilter::name, {"name"}, Presence::Required),
            field(&DialogFilter::extensions, {"extensions"}, Presence::Required),
        };
        return f;
    }
};

struct SaveDialogOptions {
    std::optional<std::string> title;
    std::optional<std::string> defaultPath;
    std::optional<std::vector<DialogFilter>> filters;

    static constexpr const char* record_name = "SaveDialogOptions";
    static const Fields<SaveDialogOptions>& fields() {
        static const Fields<SaveDialogOptions> f{
            field(&SaveDialogOptions::title, {"title"}, Presence::Optional, Position::MayEnd),
            field(&SaveDialogOptions::defaultPath, {"defaultPath"}, Presence::Optional, Position::MayEnd),
            field(&SaveDialogOptions::filters, {"filters"}, Presence::Optional, Position::MayEnd),
        };
        return f;
    }
};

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

}  // namespace hl::shell

namespace hl::shell {

namespace {

GtkMessageType message_type(const std::optional<std::string>& kind) {
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

struct PendingDialog {
    Reply reply;
    bool confirm = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (pending->confirm)
        pending->reply(Answer::resolve(response == GTK_RESPONSE_OK ? "true" : "false"));
    else
        pending->reply(Answer::resolve("null"));
}

Result<void> open_message(const Call& call, GtkWindow* parent, const Reply& reply, bool confirm) {
    const auto keys = TRY(decode_keys<MessageKeys>(call));
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               message_type(keys.kind), confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                               "%s", keys.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), keys.title ? keys.title->c_str() : call.app.product_name.c_str());
    auto* pending = new PendingDialog{reply, confirm};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show(dialog);
    return {};
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    std::string answer = "null";
    if (response == GTK_RESPONSE_ACCEPT) {
        char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (path) {
            answer = json::quote(path);
            g_free(path);
        }
    }
    g_object_unref(dialog);
    pending->reply(Answer::resolve(answer));
}

Result<void> open_save(const Call& call, GtkWindow* parent, const Reply& reply) {
    const auto options = TRY(decode_keys<SaveKeys>(call)).options.value_or(SaveDialogOptions{});
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr, parent,
                                    GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (options.defaultPath && !options.defaultPath->empty()) {
        std::filesystem::path proposed(*options.defaultPath);
        std::error_code ec;
        if (proposed.has_parent_path() && std::filesystem::is_directory(proposed.parent_path(), ec))
            gtk_file_chooser_set_current_folder(fc, proposed.parent_path().c_str());
        std::string name = proposed.has_filename() ? proposed.filename().string() : std::string();
        if (!name.empty()) gtk_file_chooser_set_current_name(fc, name.c_str());
    }
    for (const auto& f : options.filters.value_or(std::vector<DialogFilter>{})) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            std::string pattern = ext == "*" ? std::string("*") : "*." + ext;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
    auto* pending = new PendingDialog{reply, false};
    g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return {};
}

}  // namespace

void run_dialog_command(WindowCommand dialog, const Call& call, GtkWindow* parent, Reply reply) {
    Result<void> opened;
    switch (dialog) {
        case WindowCommand::save_dialog:
            opened = open_save(call, parent, reply);
            break;
        case WindowCommand::message_dialog:
            opened = open_message(call, parent, reply, false);
            break;
        case WindowCommand::confirm_dialog:
            opened = open_message(call, parent, reply, true);
            break;
        default:
            reply(not_found(call.name));
    }
    if (!opened) reply(Answer::reject(opened.error()));
}

}  // namespace hl::shell
