// Runs one script in the program's own window and page, like
// page_script_probe, and answers every save dialog the page opens meanwhile:
// the dialog is pointed at SAVE_FOLDER, keeps the name the page proposed and
// is accepted, as a user pressing "Save" would. Each proposed name is printed
// as "proposed: NAME" before the script's result.
//
//   page_save_probe SCRIPT_FILE SAVE_FOLDER
//
// Exit 0 when the result begins with "ok", else 1.
#include "probe_support.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 3) {
        std::fprintf(stderr, "usage: page_save_probe SCRIPT_FILE SAVE_FOLDER\n");
        return 2;
    }
    auto body = probes::read_text(argv[1]);
    if (!body) return 2;
    const std::string save_folder = argv[2];
    std::string result;
    hl::shell::ShellHooks hooks;
    hooks.page_loaded = [&](WebKitWebView* view, GtkWindow* window) {
        probes::answer_save_dialogs(window, save_folder, true);
        probes::run_script(view, *body, [&result, window](std::string text) {
            result = std::move(text);
            gtk_window_close(window);
        });
    };
    probes::run_window(hooks);
    std::printf("%s\n", result.c_str());
    return result.rfind("ok", 0) == 0 ? 0 : 1;
}
