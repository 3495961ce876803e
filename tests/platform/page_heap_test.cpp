// The page processes' heap growth setting, passed on through the environment they inherit.
#include "platform/page_heap.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scoped_env.hpp"

namespace qv::test {
namespace {

TEST(PageHeap, LimitsTheGrowthUnlessTheEnvironmentSetsItAlready) {
    struct Case {
        const char* before;
        std::string after;
    };
    const Case cases[] = {
        {nullptr, "1"}, {"3", "3"},  // someone tuning the engine by hand keeps their value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(unset)");
        ScopedEnv env;
        env.set("JSC_heapGrowthMaxIncrease", c.before);
        platform::limit_page_heap_growth();
        const char* now = std::getenv("JSC_heapGrowthMaxIncrease");
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now, c.after);
    }
}

}  // namespace
}  // namespace qv::test
