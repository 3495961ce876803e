// app/test_switches.hpp — the end-to-end build's switches, read from one environment variable that no
// other build reads: QV_E2E_SIGN_IN="proxy=<loopback proxy URL>,short". The proxy carries the sign-in
// windows and every HTTP request; "short" shrinks the sign-in's waits and the refresh period.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "sso/timings.hpp"

namespace qv::app {

struct TestSwitches {
    std::string proxy_url;
    bool short_timings = false;
};

// The switches written in `text`; an unknown item is an error, so a mistyped switch is not ignored.
Result<TestSwitches> parse_test_switches(std::string_view text);

// The waits the end-to-end runs use with "short".
sso::SignInTimings short_sign_in_timings();

}  // namespace qv::app
