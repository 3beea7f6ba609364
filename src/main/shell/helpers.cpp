#include "main/shell/helpers.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace hl::shell {

namespace {

// True while a child process of this one (the web engine's helpers) runs.
bool helpers_running() {
    const std::string self = std::to_string(getpid());
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (!proc) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(proc)) {
        if (name[0] < '1' || name[0] > '9') continue;
        gchar* path = g_build_filename("/proc", name, "stat", nullptr);
        gchar* text = nullptr;
        if (g_file_get_contents(path, &text, nullptr, nullptr)) {
            // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
            const char* end = std::strrchr(text, ')');
            char state = 0;
            char ppid[32] = {};
            if (end && std::sscanf(end + 1, " %c %31s", &state, ppid) == 2 && self == ppid && state != 'Z')
                found = true;
        }
        g_free(text);
        g_free(path);
        if (found) break;
    }
    g_dir_close(proc);
    return found;
}

}  // namespace

// Once the view is gone the web engine's helpers end by themselves and write
// the page's storage as they do; the lock is held until they have, so that a
// new start never reads what they are still writing. The loop keeps running
// meanwhile, as the engine needs it to let them go.
void wait_for_helpers(std::chrono::milliseconds grace) {
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (helpers_running() && std::chrono::steady_clock::now() < deadline) {
        // Bounded: a source that is always ready must not hold the loop here.
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        g_usleep(10 * 1000);
    }
}

}  // namespace hl::shell
