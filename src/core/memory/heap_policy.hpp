// The process's heap policy, set once at the start of main, before the work begins.
#pragma once

namespace qv::core {

// Fixes the C library allocator's thresholds at the values its own adjustment reaches after the first
// large block: blocks below 32 MiB come from the heap, and up to 64 MiB free at a heap's top stays. Left
// to adjust, the thresholds depend on which large block happened to be freed first, and a wide page of
// rows could hand its heap back after every page and fault it in again on the next.
void set_heap_policy();

}  // namespace qv::core
