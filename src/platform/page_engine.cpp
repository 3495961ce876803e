#include "platform/page_engine.hpp"

#include <cstdlib>

namespace qv::platform {

namespace {

struct EngineSetting {
    const char* name;
    const char* value;
};

constexpr EngineSetting kSettings[] = {
    {"JSC_heapGrowthMaxIncrease", "1"},  // the heap grows by at most this multiple of its live size (default 3)
    {"JSC_useCodeCache", "false"},       // compiled scripts are not kept for a second run of the same text
    // A function is compiled to machine code, and then optimised, after ten times the engine's default
    // count of runs (500, 100, 1000, 1000, 1000): what the page runs only now and then stays interpreted,
    // without the code and profiles compiling it would keep.
    {"JSC_thresholdForJITAfterWarmUp", "5000"},
    {"JSC_thresholdForJITSoon", "1000"},
    {"JSC_thresholdForOptimizeAfterWarmUp", "10000"},
    {"JSC_thresholdForOptimizeAfterLongWarmUp", "10000"},
    {"JSC_thresholdForOptimizeSoon", "10000"},
    // The engine's watch on the whole machine's memory reads its memory figures a byte per call every few
    // seconds, at rest as well: a third of a core's percent. The page's own budget (page_memory.cpp)
    // already drops its caches long before the machine runs short.
    {"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1"},
};

}  // namespace

void tune_page_engine() {
    for (const auto& setting : kSettings)
        setenv(setting.name, setting.value, /*overwrite=*/0);
}

}  // namespace qv::platform
