/*
 * Turns the comma-separated switch text into a proxy URL and a flag for short waits, and supplies
 * those waits.
 */
#include "app/test_switches.hpp"

namespace qv::app {

Result<TestSwitches> parse_test_switches(std::string_view text) {
    TestSwitches switches;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        if (item.starts_with("proxy=http://127.0.0.1:")) {
            // Drops the six characters of "proxy=" and keeps the URL; a second proxy item replaces
            // the first.
            switches.proxy_url = std::string(item.substr(6));
        } else if (item == "short") {
            switches.short_timings = true;
        } else {
            return fail("unknown test switch: " + std::string(item));
        }
        if (comma == std::string_view::npos) break;
        // With "short," the comma is at 5, six characters go and the empty rest ends the loop;
        // ",short" fails on its empty first item.
        text.remove_prefix(comma + 1);
    }
    return switches;
}

sso::SignInTimings short_sign_in_timings() {
    using namespace std::chrono_literals;
    sso::SignInTimings timings;
    timings.guard_retry = 20ms;
    timings.silent_limit = 15s;
    timings.fetch_delay = 200ms;
    timings.result_poll = 100ms;
    timings.cookie_poll = 100ms;
    timings.cookie_dwell = 300ms;
    timings.refresh_period = 2s;
    return timings;
}

}  // namespace qv::app
