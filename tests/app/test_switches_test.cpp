#include "app/test_switches.hpp"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

// Only a loopback proxy and the short waits are switches; anything else stops the program instead of
// being ignored.
TEST(TestSwitches, ReadsTheProxyAndTheShortWaitsAndRefusesAnythingElse) {
    auto both = parse_test_switches("proxy=http://127.0.0.1:8123,short");
    ASSERT_TRUE(both) << both.error();
    EXPECT_EQ(both->proxy_url, "http://127.0.0.1:8123");
    EXPECT_TRUE(both->short_timings);
    auto none = parse_test_switches("");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->proxy_url, "");
    EXPECT_FALSE(none->short_timings);
    for (const char* bad : {"proxy=http://example.com:80", "shorter", "proxy=", "short,,short"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_test_switches(bad));
    }
    EXPECT_LT(short_sign_in_timings().refresh_period, sso::SignInTimings{}.refresh_period);
}

}  // namespace
}  // namespace qv::app
