// A function run once on the default main context's loop: the one way the
// window, the browser test bridge and the window probes hand work to their loop.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace hl {

// Runs `fn` once on the loop, after `delay_ms` (0: as soon as the loop is
// free), at the default priority. Safe to call from any thread. The function
// is released after it has run, or with the source when it is removed first.
// Returns the source's id.
inline guint run_on_loop(std::function<void()> fn, guint delay_ms = 0) {
    using Fn = std::function<void()>;
    const GSourceFunc run = [](gpointer data) -> gboolean {
        (*static_cast<Fn*>(data))();
        return G_SOURCE_REMOVE;
    };
    const GDestroyNotify release = [](gpointer data) { delete static_cast<Fn*>(data); };
    auto* held = new Fn(std::move(fn));
    if (delay_ms == 0) return g_idle_add_full(G_PRIORITY_DEFAULT, run, held, release);
    return g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, run, held, release);
}

}  // namespace hl
