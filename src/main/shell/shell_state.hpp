// What the window shell holds while it runs, shared by the files of the shell.
#pragma once

#include "main/shell/shell.hpp"

#include "main/shell/dialogs.hpp"
#include "main/shell/dropped_files.hpp"
#include "main/command_worker.hpp"
#include "main/instance_lock.hpp"
#include "main/router.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>

namespace hl::shell {

struct Shell {
    const config::AppContext* context = nullptr;
    const AppHandle* app = nullptr;
    const ShellHooks* hooks = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool loaded_once = false;
    DroppedFiles dropped;              // files of the last drag from outside the program
    AppHandle command_app;             // the handle the commands get, with the closing flag
    std::unique_ptr<CommandWorker> worker;
    GtkApplication* application = nullptr;
    std::optional<InstanceLock> lock;  // the profile's, when this is the program
    GtkDialog* notice = nullptr;       // the "already running" dialog while it is up
    OpenDialogs dialogs;               // the page's dialogs that are open
    bool stopping = false;             // a stop signal came: the window is closing
    int activations = 0;
};

// How long a command still running when the window closes may take to end.
constexpr std::chrono::seconds kCloseGrace{5};
// How long the web engine's helpers may take to end after the window.
constexpr std::chrono::seconds kHelpersGrace{3};
// How long a start waits for a program on its way out to end (its helpers
// and its command, at most).
constexpr std::chrono::seconds kWaitForClosing = kCloseGrace + kHelpersGrace + std::chrono::seconds(2);

// The view's handler of the application's own scheme: the embedded page and
// the dropped files (serving.cpp).
void on_scheme_request(WebKitURISchemeRequest* request, gpointer shell);

// Where a call of the page goes, as this window reads it (invoke.cpp).
Route route_page_call(const config::AppContext& context, std::optional<Envelope> call);

// The page's invoke calls (invoke.cpp): one call a message, or several in one
// (route_batch), as the host's relay sends a run of verify calls.
gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer shell);
gboolean on_invoke_batch(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                         gpointer shell);

// The web view with its data folders, scripts and handlers (web_view.cpp).
WebKitWebView* make_web_view(Shell& shell);

// A later start on this profile reached this one (profile.cpp).
void on_activate(GApplication*, gpointer shell);

// The application this start runs as, or none when another program holds the
// profile (it has then been asked to show its window, or the user was told).
GtkApplication* claim_profile(Shell& shell, Instances instances);

}  // namespace hl::shell
