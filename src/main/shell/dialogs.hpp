// The shell's own dialogs: save-file, message and confirm.
#pragma once

#include "main/dispatch.hpp"
#include "main/window_requests.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <vector>

namespace hl::shell {

// Answers the call exactly once, possibly after the dialog has closed.
using Reply = std::function<void(const Answer&)>;

// The dialogs open beside the window. A stop signal closes them all, each
// answered as if the user had cancelled it, so that the window can close.
class OpenDialogs {
public:
    OpenDialogs() = default;
    OpenDialogs(const OpenDialogs&) = delete;
    OpenDialogs& operator=(const OpenDialogs&) = delete;

    void add(GObject* dialog) { open_.push_back(dialog); }
    void remove(GObject* dialog);
    bool save_open() const;
    bool empty() const { return open_.empty(); }
    // Closes every dialog, answering each one's call as a cancel.
    void close_all();

private:
    std::vector<GObject*> open_;  // GtkDialog or GtkNativeDialog, not owned
};

// Opens the dialog of `request` for `parent` (the dropped files are no
// dialog and are answered "Command {name} not found"). A save dialog asked
// for while another is open is refused; long texts are cut (dialog_text).
void run_dialog(const WindowRequest& request, const Call& call, GtkWindow* parent, OpenDialogs& open, Reply reply);

// The refusal of a save dialog while one is open.
inline constexpr const char* kSaveDialogOpen = "save dialog refused: another save dialog is open";

}  // namespace hl::shell
