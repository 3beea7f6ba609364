#include "main/shell/stop_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace hl::shell {

// SIGTERM, SIGINT, SIGHUP (logout, shutdown, Ctrl+C): the window closes as
// when the user closes it, so the page's engine ends in order and the exit
// code is 0. A modal dialog holds the window's input, and a close asked for
// then is ignored: the dialogs are closed first (each answered as cancelled),
// and a window that is still there once the close has been handled is
// destroyed, so that no signal is lost.
gboolean StopSignals::destroy_if_left(gpointer data) {
    auto* self = static_cast<StopSignals*>(data);
    self->left_check_ = 0;
    if (self->shell_.window) gtk_widget_destroy(GTK_WIDGET(self->shell_.window));
    return G_SOURCE_REMOVE;
}

gboolean StopSignals::on_stop_signal(gpointer data) {
    auto* self = static_cast<StopSignals*>(data);
    Shell* shell = &self->shell_;
    if (shell->notice) {
        gtk_dialog_response(shell->notice, GTK_RESPONSE_DELETE_EVENT);
    } else if (shell->window) {
        shell->stopping = true;
        shell->dialogs.close_all();
        gtk_window_close(shell->window);
        // The close is handled on an idle of default priority; this one runs after it.
        if (!self->left_check_) self->left_check_ = g_idle_add_full(G_PRIORITY_LOW, destroy_if_left, self, nullptr);
    } else if (shell->application) {
        g_application_quit(G_APPLICATION(shell->application));
    }
    return G_SOURCE_CONTINUE;
}

StopSignals::StopSignals(Shell& shell) : shell_(shell) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sources_.push_back(g_unix_signal_add(sig, on_stop_signal, this));
}

StopSignals::~StopSignals() {
    for (guint id : sources_) g_source_remove(id);
    if (left_check_) g_source_remove(left_check_);
}

}  // namespace hl::shell
