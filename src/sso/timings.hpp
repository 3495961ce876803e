// sso/timings.hpp — every wait of a sign-in and of the background refresh, in one place, with the clock that
// measures them. The defaults are the product's; tests shrink them, or hand in a clock of their own, to run
// every branch quickly.
#pragma once
#include <chrono>
#include <memory>

namespace qv::sso {

using namespace std::chrono_literals;
using Duration = std::chrono::steady_clock::duration;

// The clock the sign-in sleeps on and reads moments from. Waits for another thread's answer (the outcome
// channel, an evaluation's reply) are not sleeps: they take real time, bounded by their own limits.
class SignInClock {
public:
    virtual ~SignInClock() = default;
    virtual std::chrono::steady_clock::time_point now() const;
    virtual void sleep_for(Duration duration) const;
};

std::shared_ptr<const SignInClock> real_sign_in_clock();

struct SignInTimings {
    // Between two tries of the in-flight guard.
    Duration guard_retry = 200ms;
    // How long a silent Fusion sign-in waits for its capture.
    Duration silent_limit = 30s;
    // From the authenticated page to the token-fetch script, so the page settles first.
    Duration fetch_delay = 2s;
    // Between two reads of the token-fetch result, and how long one read may take to answer.
    Duration result_poll = 500ms;
    Duration result_answer = 2s;
    // Between two Integration Cloud cookie attempts, and how long a silent one waits on the design host
    // before it reads cookies.
    Duration cookie_poll = 1s;
    Duration cookie_dwell = 3s;
    // Between two passes of the background refresh.
    Duration refresh_period = 60s;
    std::shared_ptr<const SignInClock> clock = real_sign_in_clock();
};

// How many times each wait is taken; the budgets are part of the behaviour, so tests keep them.
inline constexpr int kGuardTries = 300;
inline constexpr int kResultPolls = 30;
inline constexpr int kSilentCookieAttempts = 30;
inline constexpr int kInteractiveCookieAttempts = 300;

}  // namespace qv::sso
