#include "main/shell/stop_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace hl::shell {

// SIGTERM, SIGINT, SIGHUP (logout, shutdown, Ctrl+C): the window closes as
// when the user closes it, so the page's engine ends in order and the exit
// code is 0.
namespace {

gboolean on_stop_signal(gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (shell->notice)
        gtk_dialog_response(shell->notice, GTK_RESPONSE_DELETE_EVENT);
    else if (shell->window)
        gtk_window_close(shell->window);
    else if (shell->application)
        g_application_quit(G_APPLICATION(shell->application));
    return G_SOURCE_CONTINUE;
}

}  // namespace

StopSignals::StopSignals(Shell& shell) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sources_.push_back(g_unix_signal_add(sig, on_stop_signal, &shell));
}

StopSignals::~StopSignals() {
    for (guint id : sources_) g_source_remove(id);
}

}  // namespace hl::shell
