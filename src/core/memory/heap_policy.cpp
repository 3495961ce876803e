#include "core/memory/heap_policy.hpp"

#include <malloc.h>

namespace qv::core {

namespace {

constexpr int kMapFrom = 32 << 20;    // the largest mapping threshold the C library adjusts itself to
constexpr int kKeepAtTop = 64 << 20;  // twice that, as the C library pairs them

}  // namespace

void set_heap_policy() {
    ::mallopt(M_MMAP_THRESHOLD, kMapFrom);
    ::mallopt(M_TRIM_THRESHOLD, kKeepAtTop);
}

}  // namespace qv::core
