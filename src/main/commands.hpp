// The command table: every command the page may call that this program
// answers, named once, with its lane, whether it needs the window and its body.
// The permission table, the router, the shell, the command worker and
// answer_command (which hearthlog-invoke, the fuzzer, the window and the test
// bridge run the commands through) all read it.
#pragma once

#include "main/call.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace hl {

// A command as answer_command runs it: decodes the payload's keys (rejecting the
// call when they do not decode), runs the body and answers.
using CommandFn = Answer (*)(const Call&);

// The threads a command runs on: the update check has one of its own, so that
// a slow download never holds the other commands; the verifications, which
// read nothing but their arguments, run on several at once (their answers
// still go out in the order they came).
enum class Lane { commands, update, verify };

// What a command that needs the window is; the shell answers it on the window's
// loop (and the test bridge stands in for it).
enum class WindowCommand { none, save_dialog, message_dialog, confirm_dialog, dropped_files };

struct Command {
    std::string_view name;
    Lane lane = Lane::commands;
    WindowCommand window = WindowCommand::none;  // none: the body answers, off the window's loop
    CommandFn body = nullptr;                    // only when window is none
    // The payload's keys, with the fields of the records under them (for
    // readers of the payload's text, such as the fuzzer); none for a window command.
    std::vector<FieldKeys> (*keys)() = nullptr;

    bool needs_window() const { return window != WindowCommand::none; }
};

// A body's result as the answer: the value's JSON text, or the error text rejected.
template <class R>
Answer answer_of(const Result<R>& result) {
    if (!result) return Answer::reject(result.error());
    return Answer::resolve(encode::text(result.value()));
}

// The one shape of a body: Result<R> body(const AppHandle&, const Keys&),
// where Keys is the record of the payload's keys (decode_keys). Its error is
// the rejection text; its value is written as the answer's JSON.
template <class R, class Keys>
Answer answer_body(Result<R> (*body)(const AppHandle&, const Keys&), const Call& call) {
    Result<R> result = [&]() -> Result<R> {
        Keys keys = TRY(decode_keys<Keys>(call));
        return body(call.app, keys);
    }();  // the decoded keys are released before the answer is written
    return answer_of(result);
}

template <auto Body>
Answer run_body(const Call& call) {
    return answer_body(Body, call);
}

template <class>
struct BodyKeys;
template <class R, class Keys>
struct BodyKeys<Result<R> (*)(const AppHandle&, const Keys&)> {
    using type = Keys;
};

// A table line for a body that runs off the window's loop.
template <auto Body>
constexpr Command command(std::string_view name, Lane lane = Lane::commands) {
    return {name, lane, WindowCommand::none, &run_body<Body>, &field_keys<typename BodyKeys<decltype(Body)>::type>};
}

// A table line for a command the window answers.
constexpr Command window_command(std::string_view name, WindowCommand what) {
    return {name, Lane::commands, what, nullptr, nullptr};
}

// Every command, in the table's order.
std::span<const Command> command_table();

// The command of that exact name (bytes compared, no folding), or null.
const Command* find_command(std::string_view name);

// The lane a command runs on; a name no command has is answered on the commands' lane.
inline Lane lane_of(const Command* command) { return command ? command->lane : Lane::commands; }

}  // namespace hl
