// platform/single_instance.hpp — one running copy of the program per data folder. The first start takes
// a lock in the folder and listens on a Unix socket beside it; a later start finds the lock taken, asks
// the running copy through the socket to show its window, and exits, so two windows never edit one
// session. The folder is private to the user (0700) and each side checks that the other is the same user.
// A copy that is starting or closing is waited for; the lock alone decides which of two starts runs. What
// a person can mend is refused with its reason (something else than a file at the lock's name, a lock
// file that cannot be read); a lock file that cannot be opened for writing (a read-only file system) is
// opened to read, as a lock on it works all the same; where no lock can be had at all (a file system
// without locks, a read-only folder without the file) the program runs with a warning. No GTK here.
#pragma once
#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "core/fs/fs.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::platform::instance {

namespace text {
inline constexpr std::string_view kNoAnswer =
    "another copy of the program runs on this data folder and did not answer; close it, or end it, and start "
    "again";
// The running copy holds the lock but could make no socket (a read-only data folder): it runs, and this
// start cannot reach it.
inline constexpr std::string_view kCannotHandOver =
    "another copy of the program runs on this data folder, but it could make no socket there for later starts "
    "to reach it, so this start cannot hand over to it; use that copy's window, or close it and start again";
// "the lock file <path> is a folder, not a file: remove it and start again (…)".
std::string lock_unusable(const std::filesystem::path& file, std::string_view what);
// "the lock file <path> cannot be locked: No locks available; …": the warning of a start without the lock.
std::string lock_unavailable(const std::filesystem::path& file, std::string_view why);
}  // namespace text

inline constexpr std::string_view kLockName = "instance.lock";
inline constexpr std::string_view kSocketName = "instance.sock";
inline constexpr std::size_t kMaxStartupId = 256;

// What a later start asks of the running copy: to show its window, with the launch token the desktop
// gave that start (empty when none, or when it was not a plain token).
struct ShowRequest {
    std::string startup_id;
};

// Answers one request, on the guard's own thread: true once the window is shown; false while it cannot
// be (the copy is closing), and the later start then asks again until this copy has gone.
using ShowHandler = std::function<bool(const ShowRequest&)>;

// The running copy's hold on the folder: the lock, and the socket that takes later starts' requests. A
// guard without a lock (none could be had) has no socket either. A guard with the lock but no socket (a
// read-only data folder) marks that, so later starts say so at once instead of waiting for an answer.
class Guard {
public:
    Guard(fsio::UniqueFd lock, std::filesystem::path socket_path);
    bool holds_lock() const { return bool(lock_); }
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Starts answering requests on a thread of its own until the guard goes (the lock goes with it).
    // Without a socket (it could not be made) later starts get no answer and give up.
    void serve(ShowHandler handler);

private:
    fsio::UniqueFd lock_;
    std::filesystem::path socket_path_;
    fsio::UniqueFd listener_;
    fsio::UniqueFd no_socket_mark_;  // without a listener: tells later starts not to wait for an answer
    fsio::UniqueFd stop_;            // an eventfd that turns readable when the guard goes
    std::thread thread_;
};

// This start's part: `guard` when it runs the program; none when it handed over to the running copy
// (which has shown its window) and should exit.
struct Claim {
    std::unique_ptr<Guard> guard;
    std::string warning;  // why the guard holds no lock (text::lock_unavailable); empty when it does
};

// The system calls the lock goes through (open(2) and flock(2)); tests put in their own to play file
// systems they cannot make: a read-only one, one without locks.
struct LockCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<int(int fd, int operation)> lock;
    static LockCalls system();
};

// Takes the folder's lock, or hands `request` over to the copy that holds it. A copy that is starting
// (not listening yet) or closing (no window to show) is asked again until `patience` has passed;
// fails with kNoAnswer then, at once with kCannotHandOver when the copy could make no socket, and with
// text::lock_unusable for what a person can mend (a folder, a link or
// another kind of file at its name is never opened; a lock file that cannot be read). A lock file left by
// a copy that ended is taken as it is. Where no lock can be had, a guard without one, and a warning line.
Result<Claim> claim(const store::DataDir& dir, const ShowRequest& request, std::chrono::milliseconds patience,
                    const LockCalls& calls = LockCalls::system());

// The launch token of this start from the environment (XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID),
// when it is a plain token: printable ASCII without spaces, at most kMaxStartupId bytes; else empty.
std::string startup_id_from_environment();
bool is_plain_startup_id(std::string_view id);

}  // namespace qv::platform::instance
