// The desktop program: start-up, then the window until it is closed.
#include "main/app.hpp"
#include "main/shell/shell.hpp"
#include "main/startup.hpp"

#include <csignal>

int main() {
    // Commands write status lines to standard output; a reader that went away
    // must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    hl::startup::Steps steps;
    steps.executable = hl::startup::running_executable();
    steps.build_context = &hl::default_app_context;
    steps.run = [](hl::config::AppContext context) {
        hl::AppHandle app = hl::default_app_handle();
        return hl::shell::run_shell(context, app, {}, hl::shell::Instances::OnePerProfile);
    };
    return hl::startup::app_main(steps);
}
