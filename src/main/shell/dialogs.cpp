/*
 * Opens the shell's message, confirm and save-file dialogs for a window request and answers each
 * call through its Reply once the dialog responds. Each open dialog is listed in OpenDialogs and
 * carries a heap PendingDialog as its response handler's data. The handler takes that data over,
 * disconnects itself, takes the dialog off the list, destroys or unrefs it, and then replies.
 * close_all drives the same handlers with a delete-event response, so each pending call gets a
 * cancel answer. Only one save dialog may be open at a time, which save_open checks.
 */
#include "main/shell/dialogs.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hl::shell {

// Erases every occurrence and does nothing when the dialog is absent, so both the response handler
// and close_all may call it for the same dialog.
void OpenDialogs::remove(GObject* dialog) { std::erase(open_, dialog); }

bool OpenDialogs::save_open() const {
    // Only open_save adds a GtkNativeDialog here (message dialogs are GtkDialog), so this tells
    // whether a save chooser is open.
    return std::any_of(open_.begin(), open_.end(), [](GObject* d) { return GTK_IS_NATIVE_DIALOG(d); });
}

void OpenDialogs::close_all() {
    // Each answer takes its dialog off the list.
    while (!open_.empty()) {
        GObject* dialog = open_.back();
        if (GTK_IS_DIALOG(dialog)) {
            // Emits "response" at once, running on_message_response, which takes the dialog off
            // the list and destroys it; a confirm answers false.
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        } else {
            // Hiding gives no response of its own.
            gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
            g_signal_emit_by_name(dialog, "response", GTK_RESPONSE_DELETE_EVENT);
        }
        std::erase(open_, dialog);  // when no answer took it off
    }
}

namespace {

// An absent kind, or any other string, gives an info dialog.
GtkMessageType message_type(const std::optional<std::string>& kind) {
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// Freed by the response handler; confirm chooses a true/false answer over null.
struct PendingDialog {
    Reply reply;
    OpenDialogs* open;
    bool confirm = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    // Disconnecting first means a later response cannot reach the PendingDialog freed at the end
    // of this handler.
    g_signal_handlers_disconnect_by_data(dialog, data);
    pending->open->remove(G_OBJECT(dialog));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // OK on a confirm gives "true"; Cancel, or the delete-event sent by close_all, gives "false";
    // a plain message gives "null" whatever the response.
    if (pending->confirm)
        pending->reply(Answer::resolve(response == GTK_RESPONSE_OK ? "true" : "false"));
    else
        pending->reply(Answer::resolve("null"));
}

void open_message(const MessageDialogRequest& request, const Call& call, GtkWindow* parent, OpenDialogs& open,
                  const Reply& reply) {
    const std::string text = dialog_text(request.message, kDialogMessageBytes, kDialogMessageLines);
    // The text goes through "%s", so a '%' in the message is shown rather than read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               message_type(request.kind),
                                               request.confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                               text.c_str());
    // Without a title the product name is used, cut to a single line.
    const std::string title = dialog_text(request.title.value_or(call.app.product_name), kDialogTitleBytes, 1);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* pending = new PendingDialog{reply, &open, request.confirm};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    // Listed before it is shown, so close_all can reach it from the start.
    open.add(G_OBJECT(dialog));
    gtk_widget_show(dialog);
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    g_signal_handlers_disconnect_by_data(dialog, data);
    pending->open->remove(G_OBJECT(dialog));
    // Stays JSON null on cancel, on delete, or when no filename comes back.
    std::string answer = "null";
    if (response == GTK_RESPONSE_ACCEPT) {
        char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (path) {
            answer = json::quote(path);
            g_free(path);
        }
    }
    // A native chooser is no widget: dropping the reference from gtk_file_chooser_native_new ends
    // it.
    g_object_unref(dialog);
    pending->reply(Answer::resolve(answer));
}

void open_save(const SaveDialogRequest& request, GtkWindow* parent, OpenDialogs& open, const Reply& reply) {
    // Refused at once, never queued.
    if (open.save_open()) return reply(Answer::reject(kSaveDialogOpen));
    const SaveDialogOptions& options = request.options;
    const std::optional<std::string> title =
        options.title ? std::optional(dialog_text(*options.title, kDialogTitleBytes, 1)) : std::nullopt;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title ? title->c_str() : nullptr, parent,
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    // "/home/u/notes.txt" with an existing /home/u opens that folder proposing notes.txt;
    // "notes.txt" has no parent, so only the name is set. The error_code keeps a failing check
    // from throwing; the folder is then simply not set.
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
            // "csv" becomes "*.csv"; "*" stays a match-all pattern.
            std::string pattern = ext == "*" ? std::string("*") : "*." + ext;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
    auto* pending = new PendingDialog{reply, &open, false};
    g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), pending);
    open.add(G_OBJECT(chooser));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// Any other request, such as the dropped files, is answered not found.
void run_dialog(const WindowRequest& request, const Call& call, GtkWindow* parent, OpenDialogs& open, Reply reply) {
    if (const auto* save = std::get_if<SaveDialogRequest>(&request)) return open_save(*save, parent, open, reply);
    if (const auto* message = std::get_if<MessageDialogRequest>(&request))
        return open_message(*message, call, parent, open, reply);
    reply(not_found(call.name));
}

}  // namespace hl::shell
