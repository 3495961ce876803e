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
};

}  // namespace

void tune_page_engine() {
    for (const auto& setting : kSettings)
        setenv(setting.name, setting.value, /*overwrite=*/0);
}

}  // namespace qv::platform
