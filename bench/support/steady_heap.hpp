// Keeps the allocator from handing memory back to the system between iterations. By default glibc
// returns freed memory and maps large blocks afresh, and whether it does depends on which allocations
// came before; a benchmark then also times page faults that one arm pays and the other does not, and
// its ratio moves with the machine and the order of the runs. With this, every arm runs on a warm heap.
#pragma once
#include <malloc.h>

namespace qv::bench {

inline void steady_heap() {
    mallopt(M_TRIM_THRESHOLD, -1);                // never give the top of the heap back
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the most glibc allows; larger blocks are still mapped
}

}  // namespace qv::bench
