// The peak heap a piece of code holds, counted by the benchmark program's own operator new (link
// bench/support/heap_peak.cpp into the benchmark). Counting is on only while memory is measured, so
// timed runs pay nothing for it.
#pragma once
#include <cstddef>
#include <functional>

namespace qv::bench {

// Allocation functions that count; also usable as a library's allocation hooks.
void* counted_alloc(std::size_t n);
void counted_free(void* p) noexcept;

// The most that `fn` holds on the heap at once while it runs.
std::size_t peak_growth(const std::function<void()>& fn);

}  // namespace qv::bench
