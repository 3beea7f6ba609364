// SIGTERM, SIGINT and SIGHUP close the window as the user does.
#pragma once

#include "main/shell/shell_state.hpp"

#include <vector>

namespace hl::shell {

// Watches the stop signals for as long as it lives; then they have their
// default effect again.
class StopSignals {
public:
    explicit StopSignals(Shell& shell);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static gboolean on_stop_signal(gpointer self);
    static gboolean destroy_if_left(gpointer self);

    Shell& shell_;
    std::vector<guint> sources_;
    guint left_check_ = 0;  // the check that the window went after a stop
};

}  // namespace hl::shell
