// Which allocator the web engine's processes use. WebKitGTK's own allocator
// marks every page of its heap that it commits or gives back (madvise with
// MADV_DODUMP / MADV_DONTDUMP), and each mark splits the process's memory
// mappings: a page holding a few hundred MB of script objects (a restore of a
// large backup) takes the web process to the kernel's vm.max_map_count, where
// the allocator spins on failing calls or the process crashes. Started with
// the system's allocator (the engine's own switch: the environment variable
// Malloc), the same work stays at a few thousand mappings.
#pragma once

namespace hl {

// Sets Malloc=1 unless the variable is set already (any value of it switches
// the engine to the system's allocator). Call before GTK and the web view
// start threads and processes: the web engine's processes inherit it.
void use_system_allocator_for_web_engine();

}  // namespace hl
