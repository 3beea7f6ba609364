// The invoke bridge: the page's calls read, checked against the permission
// table and answered in the order they came.
#include "shell_state.hpp"

#include "dialogs.hpp"
#include "main/bridge.hpp"
#include "main/commands.hpp"

#include <memory>
#include <string>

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
        std::string text = std::string("{\"ok\":") + (answer.ok ? "true" : "false") + ",\"value\":" + answer.json + "}";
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

}  // namespace

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

    // The bridge answers only the application's own page.
    if (!is_app_origin(webkit_web_view_get_uri(shell->view))) {
        answer_in_turn(*shell, pending, Answer::reject("invoke is not allowed for this page"));
        return TRUE;
    }
    std::optional<Envelope> call;
    if (jsc_value_is_string(message)) {
        // Taken with its length: a NUL inside is part of the text (and refused
        // by the reader), never its end.
        GBytes* bytes = jsc_value_to_string_as_bytes(message);
        gsize size = 0;
        const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        call = parse_envelope(std::string_view(data ? data : "", data ? size : 0));
        if (bytes) g_bytes_unref(bytes);
    }
    if (!call) {
        answer_in_turn(*shell, pending, Answer::reject(kInvalidEnvelope));
        return TRUE;
    }
    std::string name = std::move(call->cmd);
    Payload payload = std::move(call->payload);

    const auto& permissions = shell->context->permissions;
    switch (permissions.decide(name, shell->context->window.label, true)) {
        case config::Decision::Refused:
            answer_in_turn(*shell, pending, not_allowed(name));
            return TRUE;
        case config::Decision::Allowed: {
            const Command* command = find_command(name);
            const WindowCommand what = command ? command->window : WindowCommand::none;
            if (what == WindowCommand::dropped_files) {
                shell->dropped.take([pending](const Answer& a) { pending->send(a); });
                return TRUE;
            }
            Call call{name, payload, *shell->app};
            run_dialog_command(what, call, shell->window, [pending](const Answer& a) { pending->send(a); });
            return TRUE;
        }
        case config::Decision::Unknown:
            break;
    }
    const auto lane = CommandWorker::lane_for(name);
    shell->worker->submit(
        [name = std::move(name), payload = std::move(payload), app = shell->command_app,
         dispatch = shell->hooks->dispatch](const std::atomic<bool>&) {
            auto answer = dispatch ? dispatch(name, payload, app) : dispatch_command(name, payload, app);
            return answer ? *answer : not_found(name);
        },
        [pending](const Answer& a) { pending->send(a); }, lane);
    return TRUE;
}

}  // namespace hl::shell
