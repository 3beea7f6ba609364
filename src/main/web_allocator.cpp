/*
 * Sets Malloc to 1; the final 0 leaves an existing value untouched.
 */
#include "main/web_allocator.hpp"

#include <cstdlib>

namespace hl {

void use_system_allocator_for_web_engine() {
    ::setenv("Malloc", "1", 0);
}

}  // namespace hl
