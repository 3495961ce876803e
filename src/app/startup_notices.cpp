#include "app/startup_notices.hpp"

#include <utility>

#include "connections/secrets_move.hpp"
#include "core/log/log.hpp"

namespace qv::app {

void StartNotices::add(StartNotice notice) {
    std::lock_guard guard(mutex_);
    notices_.push_back(std::move(notice));
}

void StartNotices::check_secrets(const store::DataDir& dir) {
    std::vector<StartNotice> found;
    if (auto at_rest = connections::move_secrets_to_keyring(dir); !at_rest) {
        // The connections' own commands say what is wrong with the file.
        log::line("store", "passwords and sign-in tokens were not checked for a keyring: {}", at_rest.error());
    } else if (at_rest->in_file > 0) {
        found.push_back({std::string(notice_kind::kSecretsInFile), at_rest->why});
    }
    std::vector<NoticesDone> answer;
    std::vector<StartNotice> all;
    {
        std::lock_guard guard(mutex_);
        notices_.insert(notices_.end(), found.begin(), found.end());
        checked_ = true;
        answer.swap(waiting_);
        all = notices_;
    }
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
