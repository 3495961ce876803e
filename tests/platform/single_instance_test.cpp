#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::platform::instance {
namespace {

using namespace std::chrono_literals;

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

class SingleInstance : public test::TempDataDirTest {
protected:
    // A handler that records what it was asked and answers `shown`.
    ShowHandler recording(bool shown = true) {
        return [this, shown](const ShowRequest& request) {
            std::lock_guard lock(mutex_);
            asked_.push_back(request.startup_id);
            return shown;
        };
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

// Whether some descriptor of this process opens `file` without close-on-exec: a child (the terminal's
// shell, the page's processes) would then keep the lock after the program ended.
bool inherited_by_children(const std::filesystem::path& file) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (ec || target != file) continue;
        const int fd = std::stoi(entry.path().filename().string());
        if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) return true;
    }
    return false;
}

TEST_F(SingleInstance, ALaterStartHandsOverToTheRunningCopyWithItsLaunchToken) {
    auto first = claim(dir(), {}, 2s);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->guard);
    first->guard->serve(recording());

    auto second = claim(dir(), {"launcher-7_TIME42"}, 2s);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->guard) << "the later start must not run a second window";
    EXPECT_EQ(asked(), std::vector<std::string>{"launcher-7_TIME42"});

    EXPECT_FALSE(inherited_by_children(data_path() / kLockName));
    struct stat folder {};
    ASSERT_EQ(::stat(data_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "only this user reaches the socket";
}

// The copy is closing (no window to show): the later start keeps asking, and runs once that copy is gone.
TEST_F(SingleInstance, ALaterStartWaitsForAClosingCopyAndThenRuns) {
    auto first = claim(dir(), {}, 2s);
    ASSERT_TRUE(first && first->guard);
    first->guard->serve(recording(false));
    std::thread closing([&] {
        while (asked().empty())
            std::this_thread::sleep_for(10ms);
        first->guard.reset();
    });
    auto second = claim(dir(), {}, 10s);
    closing.join();
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(second->guard) << "the closing copy's lock went with it";

    // And the new copy answers the next start in turn.
    second->guard->serve(recording());
    auto third = claim(dir(), {}, 2s);
    ASSERT_TRUE(third) << third.error();
    EXPECT_FALSE(third->guard);
}

TEST_F(SingleInstance, ALaterStartGivesUpOnACopyThatDoesNotAnswer) {
    auto first = claim(dir(), {}, 2s);
    ASSERT_TRUE(first && first->guard);  // holds the lock, answers nothing
    const auto started = std::chrono::steady_clock::now();
    auto second = claim(dir(), {}, 300ms);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), text::kNoAnswer);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "it waits about its patience, no longer";
}

// The running copy could make no socket (here a folder is at its name; a read-only data folder does the
// same): a later start says so at once instead of waiting out its patience for an answer that cannot
// come, and once that copy has ended the next start runs.
TEST_F(SingleInstance, ALaterStartSaysAtOnceThatACopyWithoutASocketCannotBeReached) {
    std::filesystem::create_directories(data_path() / kSocketName);
    testing::internal::CaptureStderr();
    auto first = claim(dir(), {}, 2s);
    ASSERT_TRUE(first && first->guard);
    first->guard->serve(recording());
    EXPECT_TRUE(has(testing::internal::GetCapturedStderr(), "[instance] no socket for later starts"));

    const auto started = std::chrono::steady_clock::now();
    for (int start = 0; start < 2; ++start) {
        auto second = claim(dir(), {}, 15s);
        ASSERT_FALSE(second) << "a second copy runs beside the first";
        EXPECT_EQ(second.error(), text::kCannotHandOver);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "it waited for an answer";
    EXPECT_TRUE(asked().empty());

    first->guard.reset();
    auto next = claim(dir(), {}, 2s);
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next->guard && next->guard->holds_lock());
}

// A copy that crashed leaves its socket file; the lock, gone with it, says that nobody listens there.
TEST_F(SingleInstance, ASocketFileLeftByACopyThatCrashedIsReplaced) {
    put(data_path() / kSocketName, "left behind");
    auto first = claim(dir(), {}, 2s);
    ASSERT_TRUE(first && first->guard);
    first->guard->serve(recording());
    auto second = claim(dir(), {}, 2s);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->guard);
    first->guard.reset();
    EXPECT_FALSE(std::filesystem::exists(data_path() / kSocketName)) << "a copy that ends removes its socket";
}

// Longer than a socket address holds (108 bytes): the folder is reached through its descriptor.
TEST_F(SingleInstance, WorksInAFolderWhosePathIsTooLongForASocketAddress) {
    const auto deep = data_path() / std::string(60, 'a') / std::string(60, 'b');
    ASSERT_GT((deep / kSocketName).string().size(), 108u);
    const auto deep_dir = store::DataDir::at(deep);
    auto first = claim(deep_dir, {}, 2s);
    ASSERT_TRUE(first && first->guard);
    first->guard->serve(recording());
    auto second = claim(deep_dir, {}, 2s);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->guard);
    EXPECT_EQ(asked().size(), 1u);
}

// Several starts at the same moment: the lock lets exactly one run; every other hands over to it.
TEST_F(SingleInstance, OfStartsAtTheSameMomentExactlyOneRuns) {
    constexpr int kStarts = 6;
    std::vector<std::optional<Result<Claim>>> claims(kStarts);
    std::atomic<bool> go{false};
    std::mutex serving;
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            auto c = claim(dir(), {}, 10s);
            // The winner serves at once, as the program does, so the others can hand over.
            if (c && c->guard) c->guard->serve(recording());
            std::lock_guard lock(serving);
            claims[i] = std::move(c);
        });
    }
    go = true;
    for (auto& t : starts)
        t.join();
    int running = 0;
    for (const auto& c : claims) {
        ASSERT_TRUE(c && *c) << (c ? c->error() : "no claim");
        running += (*c)->guard ? 1 : 0;
    }
    EXPECT_EQ(running, 1);
    EXPECT_EQ(asked().size(), std::size_t(kStarts - 1));
}

// Something else than a file at the lock's name: the start says what and which file, and does not run,
// however often it is tried; nothing is made or locked at the other end of a link.
TEST_F(SingleInstance, WithoutItsLockNoCopyRuns) {
    const auto lock = data_path() / kLockName;
    const auto elsewhere = root_ / "elsewhere.lock";
    struct Case {
        std::string_view name;
        std::function<void()> make;
        std::string_view what;
    };
    const Case cases[] = {
        {"a folder", [&] { std::filesystem::create_directories(lock); }, "is a folder, not a file"},
        {"a link to a file",
         [&] {
             put(elsewhere, "");
             std::filesystem::create_symlink(elsewhere, lock);
         },
         "is a link, not a file"},
        {"a link to nothing", [&] { std::filesystem::create_symlink(root_ / "missing.lock", lock); },
         "is a link, not a file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(data_path());
        c.make();
        for (int start = 0; start < 2; ++start) {
            auto claimed = claim(dir(), {}, 2s);
            ASSERT_FALSE(claimed) << "a copy runs unguarded";
            EXPECT_EQ(claimed.error(), "the lock file " + lock.string() + " " + std::string(c.what) +
                                           ": remove it and start again (the program runs only while it holds "
                                           "this lock, so that two copies never run on one data folder)");
        }
        EXPECT_FALSE(std::filesystem::exists(root_ / "missing.lock"));
        if (std::filesystem::exists(elsewhere)) {
            const fsio::UniqueFd other(::open(elsewhere.c_str(), O_RDONLY | O_CLOEXEC));
            EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << "the file a link names is not locked";
        }
        std::filesystem::remove_all(lock);
        std::filesystem::remove(elsewhere);
    }
    // Once the name is free again, a start runs.
    auto claimed = claim(dir(), {}, 2s);
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_TRUE(claimed->guard);
}

// A copy that was killed leaves its lock file (and socket) behind, but not its lock: the next start runs.
TEST_F(SingleInstance, ALockFileLeftByAKilledCopyDoesNotBlockAStart) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = claim(dir(), {}, 1s);
        if (!held || !held->guard) ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not hold the lock";
    ASSERT_TRUE(std::filesystem::is_regular_file(data_path() / kLockName));

    auto next = claim(dir(), {}, 2s);
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next->guard);
}

// Calls that play a file system this test cannot make: opening for writing fails with `write_error`,
// opening to read with `read_error`, locking with `lock_error` (0: the real call).
LockCalls playing(int write_error, int read_error = 0, int lock_error = 0) {
    return {[=](const char* file, int flags, mode_t mode) {
                const int error = (flags & O_ACCMODE) == O_RDONLY ? read_error : write_error;
                if (error == 0) return ::open(file, flags, mode);
                errno = error;
                return -1;
            },
            [=](int fd, int operation) {
                if (lock_error == 0) return ::flock(fd, operation);
                errno = lock_error;
                return -1;
            }};
}

// A lock file that cannot be opened for writing (a read-only file system, a file without write
// permission) is opened to read: the lock on it works, and a later start hands over as ever.
TEST_F(SingleInstance, ALockFileThatCannotBeWrittenIsOpenedToReadAndLocked) {
    const auto lock = data_path() / kLockName;
    put(lock, "");
    for (const int error : {EROFS, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        const LockCalls read_only = playing(error);
        auto first = claim(dir(), {}, 2s, read_only);
        ASSERT_TRUE(first) << first.error();
        ASSERT_TRUE(first->guard && first->guard->holds_lock());
        first->guard->serve(recording());
        auto second = claim(dir(), {}, 2s, read_only);
        ASSERT_TRUE(second) << second.error();
        EXPECT_FALSE(second->guard) << "the lock taken through a read-only descriptor kept nobody off";
    }
    // A real lock file without write permission (which root opens for writing all the same).
    ASSERT_EQ(::chmod(lock.c_str(), 0444), 0);
    auto claimed = claim(dir(), {}, 2s);
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_TRUE(claimed->guard && claimed->guard->holds_lock());
}

// Where no lock can be had at all, the program runs and says so; a lock file that cannot be read is
// refused, as a person can mend it.
TEST_F(SingleInstance, WithoutAnyLockToHaveTheProgramRunsWithAWarning) {
    const auto lock = data_path() / kLockName;
    struct Case {
        std::string_view name;
        bool lock_file_there;
        LockCalls calls;
        std::string said;  // the warning, or the refusal when `runs` is false
        bool runs;
    };
    const std::string unguarded = "; the program runs without it, so nothing keeps a second copy off this data folder";
    const Case cases[] = {
        {"a file system without locks", true, playing(0, 0, ENOLCK),
         "the lock file " + lock.string() + " cannot be locked: No locks available (os error 37)" + unguarded, true},
        {"a file system that does not lock this file", true, playing(0, 0, EOPNOTSUPP),
         "the lock file " + lock.string() + " cannot be locked: Operation not supported (os error 95)" + unguarded,
         true},
        {"a read-only folder without the lock file", false, playing(EROFS),
         "the lock file " + lock.string() + " cannot be made: Read-only file system (os error 30)" + unguarded, true},
        {"a lock file that cannot be read", true, playing(EACCES, EACCES),
         text::lock_unusable(lock, "cannot be read: Permission denied (os error 13)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(lock);
        if (c.lock_file_there) put(lock, "");
        testing::internal::CaptureStderr();
        auto claimed = claim(dir(), {}, 2s, c.calls);
        const std::string logged = testing::internal::GetCapturedStderr();
        if (!c.runs) {
            ASSERT_FALSE(claimed);
            EXPECT_EQ(claimed.error(), c.said);
            continue;
        }
        ASSERT_TRUE(claimed) << claimed.error();
        ASSERT_TRUE(claimed->guard) << "it handed over to nobody";
        EXPECT_FALSE(claimed->guard->holds_lock());
        EXPECT_EQ(logged, "[instance] " + c.said + "\n");
        EXPECT_FALSE(std::filesystem::exists(data_path() / kSocketName)) << "a socket without the lock";
    }
}

TEST(StartupId, OnlyAPlainTokenIsPassedOn) {
    const std::pair<std::string, bool> cases[] = {
        {"gnome-shell/Quorvane/4242-0-host_TIME123456", true},
        {"", false},
        {"with space", false},
        {"line\nbreak", false},
        {"caf\xc3\xa9", false},
        {std::string(kMaxStartupId, 'x'), true},
        {std::string(kMaxStartupId + 1, 'x'), false},
    };
    for (const auto& [id, plain] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(is_plain_startup_id(id), plain);
    }
    test::ScopedEnv env;
    env.set("XDG_ACTIVATION_TOKEN", "bad token");
    env.set("DESKTOP_STARTUP_ID", "launcher_TIME9");
    EXPECT_EQ(startup_id_from_environment(), "launcher_TIME9") << "a token that is not plain is skipped";
}

}  // namespace
}  // namespace qv::platform::instance
