/*
 * Collects this start's notices and gives them out, but not before the keyring check has finished.
 * Requests that come early wait in waiting_ until check_secrets answers them on its own thread;
 * later ones are answered at once on the caller's. One mutex guards the notices, the flag and the
 * waiting list.
 */
#include "app/startup_notices.hpp"

#include <utility>

#include "connections/secrets_move.hpp"
#include "core/log/log.hpp"

namespace qv::app {

namespace {

using connections::InClearBecause;

// The notice of each reason why secrets stay in the clear.
std::string_view notice_of(InClearBecause because) {
    static constexpr std::pair<InClearBecause, std::string_view> kKinds[] = {
        {InClearBecause::NoKeyring, notice_kind::kSecretsInFile},
        {InClearBecause::NotKept, notice_kind::kSecretsInFile},
        {InClearBecause::SharedId, notice_kind::kSecretsSharedId},
        {InClearBecause::NotWritten, notice_kind::kSecretsNotWritten},
        {InClearBecause::NotRead, notice_kind::kSecretsUnread},
    };
    // NoKeyring and NotKept both give kSecretsInFile, which is also the fallback for a reason the
    // table lacks.
    for (const auto& [reason, kind] : kKinds)
        if (reason == because) return kind;
    return notice_kind::kSecretsInFile;
}

}  // namespace

void StartNotices::add(StartNotice notice) {
    std::lock_guard guard(mutex_);
    notices_.push_back(std::move(notice));
}

void StartNotices::check_secrets(const store::DataDir& dir) {
    std::vector<StartNotice> found;
    if (auto at_rest = connections::move_secrets_to_keyring(dir); !at_rest) {
        // No data folder: there is no file to hold a secret.
        log::line("store", "passwords and sign-in tokens were not checked for a keyring: {}", at_rest.error());
    } else {
        for (auto& in_clear : at_rest->why)
            found.push_back({std::string(notice_of(in_clear.because)), std::move(in_clear.detail)});
    }
    // A failed check gets here too, with nothing found, so waiting requests are still answered.
    std::vector<NoticesDone> answer;
    std::vector<StartNotice> all;
    {
        // Setting checked_ and taking waiting_ under one lock means a request is either in the
        // swapped list or sees the flag; none is left behind.
        std::lock_guard guard(mutex_);
        notices_.insert(notices_.end(), found.begin(), found.end());
        checked_ = true;
        answer.swap(waiting_);
        all = notices_;
    }
    // Called outside the lock, so a callback may use this object again without a deadlock.
    for (const auto& done : answer)
        done(all);
}

void StartNotices::when_checked(NoticesDone done) {
    std::vector<StartNotice> all;
    {
        std::lock_guard guard(mutex_);
        if (!checked_) {
            waiting_.push_back(std::move(done));
            return;
        }
        all = notices_;
    }
    done(std::move(all));
}

StartNotices& start_notices() {
    static StartNotices notices;
    return notices;
}

void take_start_notices(NoticesDone done) {
    start_notices().when_checked(std::move(done));
}

}  // namespace qv::app
