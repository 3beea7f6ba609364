// Claiming the profile: one program per profile, a later start bringing the
// running window to the front.
#include "main/shell/shell_state.hpp"

#include "export/device_key.hpp"

#include <cstdio>
#include <string>

namespace hl::shell {

// A later start on this profile reached this one: its window comes to the front.
void on_activate(GApplication*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (++shell->activations == 1 || !shell->window) return;  // the first is this start's own
    gtk_window_present(shell->window);
}

namespace {

// Said to a start that finds the lock taken: the other program is not
// reachable from here, so the user is told where to go on.
void show_already_running(Shell& shell) {
    std::string text = shell.app->product_name + "가 이미 실행 중이에요.";
    std::fprintf(stderr, "%s\n", text.c_str());
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                               text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "열려 있는 창에서 계속해 주세요.");
    gtk_window_set_title(GTK_WINDOW(dialog), shell.app->product_name.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    shell.notice = GTK_DIALOG(dialog);
    gtk_dialog_run(shell.notice);
    shell.notice = nullptr;
    gtk_widget_destroy(dialog);
}

}  // namespace

GtkApplication* claim_profile(Shell& shell, Instances instances) {
    if (instances == Instances::Many) {
        GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(application), nullptr, nullptr);
        return application;
    }
    const std::string& id = shell.context->identity.identifier;
    GtkApplication* application = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
        std::fprintf(stderr, "session bus not usable for %s: %s\n", id.c_str(), error ? error->message : "?");
        g_clear_error(&error);
        g_object_unref(application);
        application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(application), nullptr, nullptr);
    } else if (g_application_get_is_remote(G_APPLICATION(application))) {
        // The running program gets the activation and brings its window up.
        g_application_run(G_APPLICATION(application), 0, nullptr);
        g_object_unref(application);
        return nullptr;
    }
    // Also on a bus: the other program may have started without one.
    InstanceLock lock = InstanceLock::take(devicekey::app_data_dir(*shell.app) + "/instance.lock",
                                           std::chrono::duration_cast<std::chrono::milliseconds>(kWaitForClosing));
    if (lock.state() == LockState::Unusable)
        std::fprintf(stderr, "no single-instance lock: %s\n", lock.error().c_str());
    if (lock.state() == LockState::Busy) {
        g_object_unref(application);
        show_already_running(shell);
        return nullptr;
    }
    shell.lock = lock;
    return application;
}

}  // namespace hl::shell
