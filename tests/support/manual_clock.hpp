// A monotonic clock that moves only when the test moves it; copies of `clock()` share its time.
#pragma once
#include <chrono>
#include <memory>

#include "mcp/tools/data/cursor_store.hpp"

namespace qv::test {

struct ManualClock {
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>();
    mcp::MonotonicClock clock() const {
        return [now = now] { return *now; };
    }
    void advance(std::chrono::nanoseconds by) const { *now += by; }
};

}  // namespace qv::test
