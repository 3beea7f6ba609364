// The invoke bridge: the page's calls read, checked against the permission
// table and answered in the order they came.
#include "main/shell/shell_state.hpp"

#include "main/shell/dialogs.hpp"
#include "main/dispatch.hpp"
#include "main/router.hpp"
#include "main/window_requests.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace hl::shell {

namespace {

constexpr const char* kNoAnswer = "the call ended without an answer";

// Holds what answering one message needs until its answer is known.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    bool answered = false;

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
    ~PendingReply() {
        if (!answered) send(reply_json(Answer::reject(kNoAnswer)));
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    }
    void send(const std::string& text) {
        if (answered) return;
        answered = true;
        JSCValue* value = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

// The replies of a batch's calls, sent together once the last has come (a
// call that ends without one is answered kNoAnswer then).
struct PendingBatch {
    std::shared_ptr<PendingReply> message;
    std::vector<std::string> replies;
    std::vector<bool> answered;
    size_t left;

    PendingBatch(std::shared_ptr<PendingReply> m, size_t n)
        : message(std::move(m)), replies(n), answered(n, false), left(n) {}
    ~PendingBatch() {
        for (size_t i = 0; i < replies.size(); ++i)
            if (!answered[i]) replies[i] = reply_json(Answer::reject(kNoAnswer));
        if (left > 0) message->send(batch_reply_json(replies));
    }
    void put(size_t i, const Answer& answer) {
        if (answered[i]) return;
        answered[i] = true;
        replies[i] = reply_json(answer);
        if (--left == 0) message->send(batch_reply_json(replies));
    }
};

// Calls are answered in the order they came: the program's commands run one
// at a time on the command thread, and the answers decided here (refusals)
// wait their turn behind them. Only the shell's own dialogs and the dropped
// files are answered from this loop directly, as they need the window.
void answer_in_turn(Shell& shell, Answer answer, Reply reply) {
    shell.worker->submit([answer = std::move(answer)](const std::atomic<bool>&) { return answer; },
                         std::move(reply));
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

// Answers one routed call through `reply`.
void answer_route(Shell& shell, Route routed, Reply reply) {
    std::visit(
        [&](auto&& route) {
            using R = std::decay_t<decltype(route)>;
            if constexpr (std::is_same_v<R, Refused>) {
                answer_in_turn(shell, std::move(route.answer), std::move(reply));
            } else if constexpr (std::is_same_v<R, WindowCall>) {
                answer_window_call(shell, route, reply);
            } else {
                const Lane lane = lane_of(route.command);
                shell.worker->submit(
                    [call = std::move(route.call), app = shell.command_app,
                     dispatch = shell.hooks->dispatch](const std::atomic<bool>&) {
                        return answer_command(call, app, dispatch);
                    },
                    std::move(reply), lane);
            }
        },
        std::move(routed));
}

// The message's text, taken with its length: a NUL inside is part of the
// text (and refused by the reader), never its end. Null for a message that
// is no string.
GBytes* message_text(JSCValue* message) {
    return jsc_value_is_string(message) ? jsc_value_to_string_as_bytes(message) : nullptr;
}

std::string_view bytes_view(GBytes* bytes) {
    gsize size = 0;
    const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    return std::string_view(data ? data : "", data ? size : 0);
}

}  // namespace

Route route_page_call(const config::AppContext& context, std::optional<Envelope> call) {
    return route_invoke(std::move(call), context.permissions, context.window.label);
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    auto send = [pending](const Answer& a) { pending->send(reply_json(a)); };

    // The bridge answers only the application's own page.
    if (!is_app_origin(webkit_web_view_get_uri(shell->view))) {
        answer_in_turn(*shell, Answer::reject("invoke is not allowed for this page"), send);
        return TRUE;
    }
    // The host's relay refuses a text longer than the limit before sending it;
    // one whose UTF-8 is longer is refused here, before it is parsed.
    Route routed = route_page_call(*shell->context, std::nullopt);
    if (GBytes* bytes = message_text(message)) {
        routed = route_message(bytes_view(bytes), shell->context->permissions, shell->context->window.label,
                               shell->hooks->max_message_bytes);
        g_bytes_unref(bytes);
    }
    answer_route(*shell, std::move(routed), send);
    return TRUE;
}

gboolean on_invoke_batch(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                         gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    // A batch that is not read at all is answered with one reply, which the
    // relay gives to each of its calls.
    auto refuse = [&](const std::string& why) {
        answer_in_turn(*shell, Answer::reject(why), [pending](const Answer& a) { pending->send(reply_json(a)); });
    };
    if (!is_app_origin(webkit_web_view_get_uri(shell->view))) {
        refuse("invoke is not allowed for this page");
        return TRUE;
    }
    GBytes* bytes = message_text(message);
    if (!bytes) {
        refuse(std::string(kInvalidEnvelope));
        return TRUE;
    }
    auto routes = route_batch(bytes_view(bytes), shell->context->permissions, shell->context->window.label,
                              shell->hooks->max_message_bytes);
    g_bytes_unref(bytes);
    if (!routes) {
        refuse(routes.error());
        return TRUE;
    }
    auto batch = std::make_shared<PendingBatch>(pending, routes.value().size());
    for (size_t i = 0; i < routes.value().size(); ++i)
        answer_route(*shell, std::move(routes.value()[i]), [batch, i](const Answer& a) { batch->put(i, a); });
    return TRUE;
}

}  // namespace hl::shell
