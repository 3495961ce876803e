/*
 * Keeps one process-wide set of connection ids so that a single sign-in runs per id. An insert
 * takes the id, and the entry's destructor erases it through end_sign_in, under the same mutex.
 */
#include "sso/in_flight.hpp"

#include <mutex>
#include <set>

#include "sso/texts.hpp"

namespace qv::sso {

namespace {

struct SsoInFlight {
    std::mutex mutex;
    std::set<std::string, std::less<>> ids;
};

SsoInFlight& in_flight() {
    static SsoInFlight set;
    return set;
}

bool try_insert(const std::string& id) {
    auto& set = in_flight();
    std::lock_guard lock(set.mutex);
    return set.ids.insert(id).second;
}

}  // namespace

InFlightEntry::~InFlightEntry() {
    if (owns_) end_sign_in(id_);
}

Result<InFlightEntry> begin_sign_in(const std::string& id, const SignInTimings& timings) {
    // A failed try sleeps with the mutex released, so the running sign-in can erase its id
    // meanwhile. The last failed try sleeps too before the error.
    for (int tries = 0; tries < kGuardTries; ++tries) {
        if (try_insert(id)) return InFlightEntry(id);
        timings.clock->sleep_for(timings.guard_retry);
    }
    return fail(text::kStillRunning);
}

bool sign_in_running(std::string_view id) {
    auto& set = in_flight();
    std::lock_guard lock(set.mutex);
    return set.ids.contains(id);
}

void end_sign_in(std::string_view id) {
    auto& set = in_flight();
    std::lock_guard lock(set.mutex);
    if (auto found = set.ids.find(id); found != set.ids.end()) set.ids.erase(found);
}

}  // namespace qv::sso
