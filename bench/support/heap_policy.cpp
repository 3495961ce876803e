// Every benchmark runs under the program's own heap policy, set before its main as the program sets it
// first thing in its main. bench/allocator_candidates.sh sets QV_BENCH_ALLOCATOR to run the allocator
// benchmark under another candidate instead.
#include <cstdlib>

#include "core/memory/heap_policy.hpp"

namespace {

const bool kPolicySet = [] {
    if (std::getenv("QV_BENCH_ALLOCATOR")) return false;
    qv::core::set_heap_policy();
    return true;
}();

}  // namespace
