#include "platform/page_heap.hpp"

#include <cstdlib>

namespace qv::platform {

namespace {

// The heap may grow by this multiple of its live size at most (the engine's default is 3).
constexpr const char* kGrowthSetting = "JSC_heapGrowthMaxIncrease";
constexpr const char* kGrowth = "1";

}  // namespace

void limit_page_heap_growth() {
    setenv(kGrowthSetting, kGrowth, /*overwrite=*/0);
}

}  // namespace qv::platform
