/*
 * Supplies the default sign-in clock from the steady clock and the calling thread's sleep, as one
 * shared instance for the process.
 */
#include "sso/timings.hpp"

#include <thread>

namespace qv::sso {

std::chrono::steady_clock::time_point SignInClock::now() const {
    return std::chrono::steady_clock::now();
}

void SignInClock::sleep_for(Duration duration) const {
    std::this_thread::sleep_for(duration);
}

std::shared_ptr<const SignInClock> real_sign_in_clock() {
    static const auto clock = std::make_shared<const SignInClock>();
    return clock;
}

}  // namespace qv::sso
