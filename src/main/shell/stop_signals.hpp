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
    std::vector<guint> sources_;
};

}  // namespace hl::shell
