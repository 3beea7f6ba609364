/*
 * Keeps the view on the application's origin. Every new-window request is ignored, and a
 * navigation to any address outside that origin is ignored unless it is about:blank or
 * about:srcdoc. Other policy decisions fall through to WebKit's default. An ended web process is
 * only logged to stderr.
 */
#include "main/shell/navigation.hpp"

#include "main/shell/shell.hpp"

#include <cstdio>

namespace hl::shell {

namespace {

bool may_navigate(const char* uri) {
    if (is_app_origin(uri)) return true;
    // Frames the page makes for itself keep the page's origin.
    return g_strcmp0(uri, "about:blank") == 0 || g_strcmp0(uri, "about:srcdoc") == 0;
}

}  // namespace

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Ignored for every address, the application's own included.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        if (!may_navigate(webkit_uri_request_get_uri(req))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;  // the default: allowed
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    // Any reason other than a crash is logged as terminated; nothing restarts the process here.
    std::fprintf(stderr, "web process ended: %s\n",
                 reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
}

}  // namespace hl::shell
