// The invoke bridge: the page's calls read, checked against the permission
// table and answered in the order they came.
#include "main/shell/shell_state.hpp"

#include "main/shell/dialogs.hpp"
#include "main/bridge.hpp"
#include "main/router.hpp"
#include "main/window_requests.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace hl::shell {

namespace {

// Holds what answering one call needs until its answer is known.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    bool answered = false;

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
    ~PendingReply() {
        if (!answered) send(Answer::reject("the call ended without an answer"));
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    }
    void send(const Answer& answer) {
        if (answered) return;
        answered = true;
        const std::string text = reply_json(answer);
        JSCValue* value = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

// Calls are answered in the order they came: the program's commands run one
// at a time on the command thread, and the answers decided here (refusals)
// wait their turn behind them. Only the shell's own dialogs and the dropped
// files are answered from this loop directly, as they need the window.
void answer_in_turn(Shell& shell, const std::shared_ptr<PendingReply>& pending, Answer answer) {
    shell.worker->submit([answer = std::move(answer)](const std::atomic<bool>&) { return answer; },
                         [pending](const Answer& a) { pending->send(a); });
}

// The window's own commands: the dropped files and the dialogs. Their payload
// is decoded as the test bridge decodes it.
void answer_window_call(Shell& shell, const WindowCall& route, const Reply& reply) {
    const Call call{route.call.cmd, route.call.payload, *shell.app};
    auto request = decode_window_request(route.what, call);
    if (!request) return reply(Answer::reject(request.error()));
    if (std::holds_alternative<DroppedFilesRequest>(request.value())) return shell.dropped.take(reply);
    // Closing: no dialog opens any more; the call is answered as cancelled.
    if (shell.stopping || !shell.window) {
        const auto* message = std::get_if<MessageDialogRequest>(&request.value());
        return reply(Answer::resolve(message && message->confirm ? "false" : "null"));
    }
    run_dialog(request.value(), call, shell.window, shell.dialogs, reply);
}

}  // namespace

Route route_page_call(const config::AppContext& context, std::optional<Envelope> call) {
    return route_invoke(std::move(call), context.permissions, context.window.label);
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

    // The bridge answers only the application's own page.
    if (!is_app_origin(webkit_web_view_get_uri(shell->view))) {
        answer_in_turn(*shell, pending, Answer::reject("invoke is not allowed for this page"));
        return TRUE;
    }
    // The host's relay refuses a text longer than the limit before sending it;
    // one whose UTF-8 is longer is refused here, before it is parsed.
    Route routed = route_page_call(*shell->context, std::nullopt);
    if (jsc_value_is_string(message)) {
        // Taken with its length: a NUL inside is part of the text (and refused
        // by the reader), never its end.
        GBytes* bytes = jsc_value_to_string_as_bytes(message);
        gsize size = 0;
        const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        routed = route_message(std::string_view(data ? data : "", data ? size : 0), shell->context->permissions,
                              shell->context->window.label);
        if (bytes) g_bytes_unref(bytes);
    }
    auto send = [pending](const Answer& a) { pending->send(a); };
    std::visit(
        [&](auto&& route) {
            using R = std::decay_t<decltype(route)>;
            if constexpr (std::is_same_v<R, Refused>) {
                answer_in_turn(*shell, pending, std::move(route.answer));
            } else if constexpr (std::is_same_v<R, WindowCall>) {
                answer_window_call(*shell, route, send);
            } else {
                const Lane lane = lane_of(route);
                shell->worker->submit(
                    [route = std::move(route), app = shell->command_app,
                     dispatch = shell->hooks->dispatch](const std::atomic<bool>&) {
                        if (!dispatch) return run_worker_call(route, app);
                        auto answer = dispatch(route.call.cmd, route.call.payload, app);
                        return answer ? *answer : not_found(route.call.cmd);
                    },
                    send, lane);
            }
        },
        std::move(routed));
    return TRUE;
}

}  // namespace hl::shell
