// The web engine's helper processes, children of this one, after the window.
#pragma once

#include <chrono>

namespace hl::shell {

// Runs the loop until no helper process is left, or `grace` has passed.
void wait_for_helpers(std::chrono::milliseconds grace);

}  // namespace hl::shell
