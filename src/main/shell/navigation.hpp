// Where the web view may go: the application's own origin and the frames the
// page makes for itself; no new windows. And the word when its engine ends.
#pragma once

#include <webkit2/webkit2.h>

namespace hl::shell {

// The view's "decide-policy" handler.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);

// The view's "web-process-terminated" handler: says so on standard error.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer);

}  // namespace hl::shell
