// sso/in_flight.hpp — the connections whose sign-in runs now (`SsoInFlight`): one sign-in per connection
// at a time, process-wide. A sign-in owns its entry from the guard on, and gives it back on every way out.
#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "sso/timings.hpp"

namespace qv::sso {

// The entry of one running sign-in; removed when this goes, also when an exception unwinds past it.
class InFlightEntry {
public:
    explicit InFlightEntry(std::string id) : id_(std::move(id)) {}
    InFlightEntry(InFlightEntry&& other) noexcept : id_(std::move(other.id_)), owns_(other.owns_) {
        other.owns_ = false;
    }
    InFlightEntry(const InFlightEntry&) = delete;
    InFlightEntry& operator=(const InFlightEntry&) = delete;
    InFlightEntry& operator=(InFlightEntry&&) = delete;
    ~InFlightEntry();

private:
    std::string id_;
    bool owns_ = true;
};

// Takes the entry of `id`, waiting while another sign-in holds it: up to `kGuardTries` tries,
// `timings.guard_retry` apart; the lock is never held across the wait. Then "Another sign-in for this
// connection is still running".
Result<InFlightEntry> begin_sign_in(const std::string& id, const SignInTimings& timings);

// Whether a sign-in of `id` runs now.
bool sign_in_running(std::string_view id);

// Gives the entry of `id` back.
void end_sign_in(std::string_view id);

}  // namespace qv::sso
