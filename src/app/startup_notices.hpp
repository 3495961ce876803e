// app/startup_notices.hpp — what this start tells the person in its window beside the lines on standard
// error, which nobody reads after a start from a desktop menu: that it runs without the data folder's
// lock, and that passwords and sign-in tokens stay in connections.json in the clear, and why (no keyring,
// a file that cannot be written or does not read, records sharing an id). The keyring is checked once at
// start, moving what the file holds in the clear into a keyring that can take it now; the page asks for
// the notices when it loads and is answered once that is done.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/completion.hpp"
#include "core/json/record.hpp"
#include "core/store/data_dir.hpp"

namespace qv::app {

namespace notice_kind {  // the page words each kind; the detail is this program's line
inline constexpr std::string_view kNoLock = "noLock";
inline constexpr std::string_view kSecretsInFile = "secretsInFile";
inline constexpr std::string_view kSecretsNotWritten = "secretsNotWritten";
inline constexpr std::string_view kSecretsUnread = "secretsUnread";
inline constexpr std::string_view kSecretsSharedId = "secretsSharedId";
}  // namespace notice_kind

struct StartNotice {
    std::string kind;
    std::string detail;

    static constexpr std::string_view json_name = "StartNotice";
    static constexpr auto json_fields() {
        return std::tuple{json::required("kind", &StartNotice::kind), json::required("detail", &StartNotice::detail)};
    }
    bool operator==(const StartNotice&) const = default;
};

using NoticesDone = Completion<std::vector<StartNotice>>;

class StartNotices {
public:
    // A notice known before the window opens.
    void add(StartNotice notice);
    // Checks the keyring and moves the secrets (slow: bus calls), adds what stays in the clear, and
    // answers every page that asked meanwhile.
    void check_secrets(const store::DataDir& dir);
    // Answers with every notice once the keyring check is done; at once when it is.
    void when_checked(NoticesDone done);

private:
    std::mutex mutex_;
    std::vector<StartNotice> notices_;
    bool checked_ = false;
    std::vector<NoticesDone> waiting_;
};

// This process's notices.
StartNotices& start_notices();

// The page's command: every notice of this start, once the keyring check is done.
void take_start_notices(NoticesDone done);

}  // namespace qv::app
