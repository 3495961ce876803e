// platform/page_heap.hpp — how far the page's script heap may grow between full collections.
#pragma once

namespace qv::platform {

// The script engine reads its settings from the environment of each page process it starts, and those
// processes inherit ours. On a machine with plenty of memory the engine lets its heap grow to about four
// times what stayed live after the last full collection before it collects the old objects again; paging
// a large result into the grid then leaves the page's process about 50 MiB fuller after the result is
// closed. Twice what stayed live is enough for this page. A value the environment already sets is kept.
// Call before any thread or web view starts: it changes the process environment.
void limit_page_heap_growth();

}  // namespace qv::platform
