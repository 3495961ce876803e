// The page processes' script engine settings, passed on through the environment they inherit.
#include "platform/page_engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scoped_env.hpp"

namespace qv::test {
namespace {

TEST(PageEngine, SetsEachSettingUnlessTheEnvironmentSetsItAlready) {
    struct Case {
        const char* name;
        const char* before;
        std::string after;
    };
    const Case cases[] = {
        {"JSC_heapGrowthMaxIncrease", nullptr, "1"},
        {"JSC_heapGrowthMaxIncrease", "3", "3"},  // someone tuning the engine by hand keeps their value
        {"JSC_useCodeCache", nullptr, "false"},
        {"JSC_useCodeCache", "true", "true"},
        {"JSC_thresholdForJITAfterWarmUp", nullptr, "5000"},
        {"JSC_thresholdForJITSoon", nullptr, "1000"},
        {"JSC_thresholdForOptimizeAfterWarmUp", nullptr, "10000"},
        {"JSC_thresholdForOptimizeAfterLongWarmUp", nullptr, "10000"},
        {"JSC_thresholdForOptimizeSoon", nullptr, "10000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.before ? c.before : "(unset)"));
        ScopedEnv env;  // every setting goes back to what it was, whichever the case is about
        for (const auto& other : cases)
            env.set(other.name, nullptr);
        env.set(c.name, c.before);
        platform::tune_page_engine();
        const char* now = std::getenv(c.name);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now, c.after);
    }
}

}  // namespace
}  // namespace qv::test
