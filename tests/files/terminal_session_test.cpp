#include "files/terminal_session.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "files/terminal_fixture.hpp"
#include "files/terminal_shell.hpp"
#include "platform/pty.hpp"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Counts matches that do not overlap: "aa" is found twice in "aaaa". `part` must not be empty,
// because the search moves on by its length and would stay at the same place.
std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Runs `job` on another thread; false when it has not finished within `limit`.
bool finishes_within(std::chrono::seconds limit, std::function<void()> job) {
    // The async policy forces a real thread. With a deferred start, wait_for would return at once
    // and the job would not run.
    auto done = std::async(std::launch::async, std::move(job));
    const bool finished = done.wait_for(limit) == std::future_status::ready;
    if (!finished) {  // a hung job cannot be joined: end the test process, saying why
        std::fputs("a terminal call did not return within its time limit\n", stderr);
        // Returning instead would hang here, since the destructor of a future from std::async
        // waits for its job. quick_exit runs no destructors.
        std::quick_exit(1);
    }
    return finished;
}

TEST_F(TerminalTest, TypedCommandsRunAndTheSizeFollowsResizes) {
    ASSERT_TRUE(spawn(80, 24));
    type("echo $((6 * 7))\n");  // the echoed input holds no "42": only the shell's answer does
    ASSERT_TRUE(page_.wait_for_output("42"));
    type("stty size\n");
    // stty prints rows before columns, so a spawn of 80 by 24 reads "24 80".
    ASSERT_TRUE(page_.wait_for_output("24 80"));
    ASSERT_TRUE(files::terminal_resize(state_, 100, 30));
    type("stty size\n");
    ASSERT_TRUE(page_.wait_for_output("30 100"));
    ASSERT_TRUE(files::terminal_resize(state_, 0, 7));  // 0 columns would make full-screen programs divide by 0
    type("stty size\n");
    // The 0 columns were raised to 1. The line end is part of the match so that a width such as 10
    // or 100 cannot pass for 1.
    ASSERT_TRUE(page_.wait_for_output("7 1\r\n"));
}

TEST_F(TerminalTest, ASecondSpawnReusesTheRunningShellWithoutResizingIt) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(spawn(80, 24));
    const int pid = shell_pid();
    // The other size shows whether a reused session keeps its own: stty must still report 24 80
    // afterwards, not 50 132.
    ASSERT_TRUE(spawn(132, 50));
    EXPECT_EQ(shell_pid(), pid);
    type("stty size\n");
    ASSERT_TRUE(page_.wait_for_output("24 80"));
    files::kill_terminal_session(state_);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(log, "[terminal] spawning [\"/bin/sh\"] (80x24)\n"), 1u) << log;
    EXPECT_EQ(count(log, "[terminal] shell started, pid Some(" + std::to_string(pid) + ")\n"), 1u) << log;
    EXPECT_EQ(count(log, "[terminal] spawn requested but a session already exists — reusing it\n"), 1u) << log;
    // Counted without the size, so a second start at 132x50 would be caught here even though the
    // full line above still appears once.
    EXPECT_EQ(count(log, "[terminal] spawning"), 1u) << log;
}

TEST_F(TerminalTest, WithoutASessionWriteResizeAndKillDoNothing) {
    EXPECT_TRUE(files::terminal_write(state_, "echo x\n"));
    EXPECT_TRUE(files::terminal_resize(state_, 10, 10));
    // The fixture's TearDown kills once more, so a kill with no session has to be harmless for the
    // other cases too.
    files::kill_terminal_session(state_);
    EXPECT_FALSE(state_.session);
    EXPECT_EQ(page_.exits_, 0);
}

TEST_F(TerminalTest, AfterExitTheShellIsReapedAndTheNextSpawnStartsANewOne) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(spawn());
    const int first = shell_pid();
    type("exit\n");
    ASSERT_TRUE(page_.wait_until([](const PageStandIn& p) { return p.exits_ == 1; }));
    // Reaped by the time the page hears of the exit: no zombie waits for the next spawn.
    errno = 0;
    // With WNOHANG, 0 would mean the shell still runs and its pid would mean it was a zombie until
    // this call. Only -1 with ECHILD shows that it had been reaped already.
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The dead shell takes no input, and says so.
    const Status written = files::terminal_write(state_, "echo lost\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), files::terminal_text::kShellExited);
    // Unlike a write, a resize after the exit still reports success. Its 90 columns must not carry
    // over: the next shell reports the 100 given to its own spawn.
    EXPECT_TRUE(files::terminal_resize(state_, 90, 30));

    ASSERT_TRUE(spawn(100, 30));
    EXPECT_NE(shell_pid(), first);
    type("echo $((40 + 2)); stty size\n");
    ASSERT_TRUE(page_.wait_for_output("42"));
    ASSERT_TRUE(page_.wait_for_output("30 100"));
    files::kill_terminal_session(state_);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // One exit event for the shell that ended by itself and one for the shell that was killed.
    EXPECT_EQ(page_.exits_, 2);
    EXPECT_EQ(page_.output_.find("lost"), std::string::npos);
    // Two shells have ended by now, yet a single end-of-file line is expected.
    EXPECT_EQ(count(log, "[terminal] pty reader: EOF after "), 1u) << log;
    EXPECT_EQ(count(log, "pty reader error"), 0u) << log;
    EXPECT_EQ(count(log, "[terminal] the shell has exited — starting a new one\n"), 1u) << log;
    EXPECT_EQ(count(log, "[terminal] spawning [\"/bin/sh\"]"), 2u) << log;
    EXPECT_EQ(count(log, "reusing it"), 0u) << log;
}

// A job the shell left running outlives it, as in any terminal, and ends with the program.
TEST_F(TerminalTest, JobsAShellLeftRunningEndWithTheProgramNotWithTheShell) {
    ASSERT_TRUE(spawn());
    const int first = shell_pid();
    // Deaf to the hang-up and off the terminal, so only the program's end stops it.
    type("(trap '' HUP; exec sleep 1000 </dev/null >/dev/null 2>&1) & echo jo''bbed\n");
    // The quotes typed inside the word vanish when the shell runs the command, so the echoed input
    // cannot match. Seeing "jobbed" means the shell has already put the job in the background.
    ASSERT_TRUE(page_.wait_for_output("jobbed"));
    type("exit\n");
    ASSERT_TRUE(page_.wait_until([](const PageStandIn& p) { return p.exits_ == 1; }));
    // The shell's pid also names its session. One member is left, not two, because exec turned the
    // subshell into sleep itself.
    EXPECT_EQ(platform::session_members(first).size(), 1u);
    ASSERT_TRUE(spawn());
    EXPECT_EQ(platform::session_members(first).size(), 1u);
    files::kill_terminal_session(state_);
    // The kill reaches the session of the earlier shell as well, although state_ has held a newer
    // one since the second spawn.
    EXPECT_TRUE(platform::session_members(first).empty());
}

TEST_F(TerminalTest, LongOutputArrivesInReadsOfAtMost8KiBInOrder) {
    ASSERT_TRUE(spawn());
    type("seq 1 30000\n");
    // The echoed command has a space before 30000, not a line end, so this matches only the last
    // line that seq prints.
    ASSERT_TRUE(page_.wait_for_output("\r\n30000\r\n"));
    files::kill_terminal_session(state_);
    std::string expected;
    for (int i = 1; i <= 30000; ++i)
        expected += std::to_string(i) + "\r\n";
    EXPECT_NE(page_.output_.find(expected), std::string::npos);
    // The numbers and their line ends make 198,894 bytes, which takes at least 25 reads of 8 KiB.
    // This proves that the output was split before the sizes are checked.
    EXPECT_GT(page_.sizes_.size(), 2u);
    for (std::size_t size : page_.sizes_) {
        EXPECT_GE(size, 1u);
        EXPECT_LE(size, files::kTerminalReadSize);
    }
    EXPECT_EQ(page_.exits_, 1);
}

TEST_F(TerminalTest, TheShellStartsInHomeElseWhereTheProgramIs) {
    struct Case {
        std::string_view what;
        std::optional<std::string> home;
        fs::path folder;
    };
    // An empty `home` removes the variable, while an empty string sets it to nothing. Both must
    // lead to the program's own folder.
    const Case cases[] = {
        {"HOME set", home_.string(), home_},
        {"HOME unset", std::nullopt, fs::current_path()},
        {"HOME empty", std::string(), fs::current_path()},
        {"HOME gone", (root_ / "gone").string(), fs::current_path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env_.set("HOME", c.home ? c.home->c_str() : nullptr);
        ASSERT_TRUE(spawn());
        type("echo \"<$(pwd)>\"\n");
        // The echoed input shows the unexpanded command, so only the answer matches. The angle
        // brackets keep a longer path with the same beginning from passing.
        ASSERT_TRUE(page_.wait_for_output("<" + c.folder.string() + ">"));
        // Without the kill the next round would reuse this shell and its folder. The output is
        // cleared only after it, when the reader has ended; otherwise the three cases that share a
        // folder could match an earlier answer.
        files::kill_terminal_session(state_);
        page_.output_.clear();
    }
}

TEST_F(TerminalTest, AFailedOpenOrExecGivesItsTextAndTheNextSpawnTriesAgain) {
    // No descriptor left: the terminal pair cannot be opened.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // open returns the lowest free number, and the limit is one above the highest number allowed.
    // If 5 is free, a limit of 5 permits 0 to 4, so the next open must fail.
    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit none_left = old;
    none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
    const Status opened = spawn();
    // Restored before the result is checked, so that a failed check does not leave the whole test
    // process without descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "openpty failed: Too many open files (os error 24)");
    EXPECT_FALSE(state_.session);

    // A pwsh on PATH that is no program: the exec fails and says why.
    const fs::path bin = root_ / "bin";
    put(bin / "pwsh", "this is not a program\n");
    // The execute bit gets the file chosen ahead of SHELL. With neither a program header nor a
    // "#!" line, it then fails in exec and not in the choice.
    fs::permissions(bin / "pwsh", fs::perms::owner_all);
    env_.set("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
    const Status started = spawn();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "spawn failed: Exec format error (os error 8)");
    EXPECT_FALSE(state_.session);

    fs::remove(bin / "pwsh");
    ASSERT_TRUE(spawn());
    type("echo $((20 + 3))\n");
    EXPECT_TRUE(page_.wait_for_output("23"));
}

TEST_F(TerminalTest, TheShellHoldsNoneOfTheProgramsDescriptors) {
    // Opened the way a careless library would: without close-on-exec.
    const int file = ::open("/dev/null", O_RDONLY);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one and parallel runs do not collide.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    ASSERT_TRUE(spawn());
    type("echo up$((1 + 1))\n");
    // An answer from the shell proves that the exec is over, so /proc now lists the shell's own
    // descriptors.
    ASSERT_TRUE(page_.wait_for_output("up2"));
    const fs::path fds = "/proc/" + std::to_string(shell_pid()) + "/fd";
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(fds)) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (ec) continue;  // closed meanwhile
        ++seen;
        EXPECT_TRUE(target.starts_with("/dev/pts/") || target == "/dev/tty")
            << entry.path().filename() << " -> " << target;
    }
    // Standard input, output and error at least. This also keeps the test from passing when the
    // loop saw no entries.
    EXPECT_GE(seen, 3u);
    ::close(file);
    ::close(listener);
}

TEST_F(TerminalTest, AShellThatDoesNotReadHoldsUpNeitherWritesNorTheKillAndItsInputIsBounded) {
    ASSERT_TRUE(spawn());
    type("stty raw -echo; sleep 100\n");  // raw: typed bytes wait for a reader instead of being dropped
    // stty gives no output to wait for, so this pause lets raw mode take effect before the blocks
    // arrive.
    std::this_thread::sleep_for(300ms);
    const std::string block(1 << 20, 'x');
    int taken = 0;
    std::vector<std::string> refusals;
    // Eight blocks of 1 MiB go to a shell that is only sleeping. The time limit turns a write that
    // blocks into a reported failure, and the counters are read only after the job is done.
    EXPECT_TRUE(finishes_within(10s, [&] {
        for (int i = 0; i < 8; ++i) {
            const Status written = files::terminal_write(state_, block);
            if (written) {
                ++taken;
            } else {
                refusals.push_back(written.error());
            }
        }
    }));
    // 4 MiB wait for the shell; what comes after them is refused with a text that says why.
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(refusals, std::vector<std::string>(4, std::string(files::terminal_text::kInputFull)));
    EXPECT_TRUE(finishes_within(10s, [&] { files::kill_terminal_session(state_); }));
    EXPECT_FALSE(state_.session);
}

TEST_F(TerminalTest, AfterTheKillNoProcessOfTheSessionRemainsAndTheShellIsReaped) {
    ASSERT_TRUE(spawn());
    const int pid = shell_pid();
    // Background jobs, one of them deaf to the hang-up a closing terminal sends.
    type("sleep 1000 & sleep 1001 & (trap '' HUP; sleep 1002) &\n");
    type("echo ok$((1 + 1))\n");
    ASSERT_TRUE(page_.wait_for_output("ok2"));
    std::this_thread::sleep_for(200ms);
    // The shell and its three sleeps make four. The subshell that ignores the hang-up may stay as
    // a process of its own, hence no exact number.
    EXPECT_GE(platform::session_members(pid).size(), 4u);
    files::kill_terminal_session(state_);
    EXPECT_TRUE(platform::session_members(pid).empty());
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);  // reaped: no zombie of ours is left
    EXPECT_EQ(page_.exits_, 1);
}

TEST_F(TerminalTest, AFailedEmitEndsTheReaderWithItsLine) {
    page_.refuse("the page is not loaded");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(spawn());
    type("echo hi\n");
    ASSERT_TRUE(page_.wait_until([](const PageStandIn& p) { return p.exits_ == 1; }));
    files::kill_terminal_session(state_);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(log, "[terminal] emit failed: the page is not loaded\n"), 1u) << log;
    // Just one refusal: the reader gives up after the first failed event and does not try the
    // following output.
    EXPECT_EQ(page_.refused_, 1);
    EXPECT_EQ(page_.exits_, 1);
}

TEST_F(TerminalTest, TheReaderWaitsWhileThePageIsBehindAndTheKillDoesNot) {
    page_.hold(true);
    ASSERT_TRUE(spawn());
    type("seq 1 100000\n");
    const auto capped = [](const PageStandIn& p) { return p.most_pending_ >= files::kTerminalMaxPendingEvents + 1; };
    ASSERT_TRUE(page_.wait_until(capped));
    // Gives a reader that ignores the limit time to overshoot it, which the exact comparison below
    // would show.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(page_.wait_until([](const PageStandIn& p) {
        return p.most_pending_ == files::kTerminalMaxPendingEvents + 1 &&
               p.output_.find("\r\n100000\r\n") == std::string::npos;
    }));

    page_.hold(false);  // the page catches up: the rest follows, in order
    ASSERT_TRUE(page_.wait_for_output("\r\n99999\r\n100000\r\n"));

    // Holding again sets the highest count back to 0, so `capped` has to be reached anew and the
    // kill meets a reader that is waiting for room.
    page_.hold(true);
    type("seq 1 100000\n");
    ASSERT_TRUE(page_.wait_until(capped));
    EXPECT_TRUE(finishes_within(10s, [&] { files::kill_terminal_session(state_); }));
    EXPECT_EQ(page_.exits_, 1);
}

TEST(ChooseShell, TakesTheFirstExecutableOfPwshShellAndTheLoginShell) {
    const fs::path root = fs::temp_directory_path() / ("qv-shells-" + std::to_string(::getpid()));
    fs::create_directories(root / "bin");
    fs::create_directories(root / "plain");
    fs::create_directories(root / "folder-shell");
    const auto make = [](const fs::path& file, fs::perms perms) {
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, perms);
    };
    make(root / "bin/pwsh", fs::perms::owner_all);
    // Readable but not executable, for the case where a pwsh is found and must be passed over.
    make(root / "plain/pwsh", fs::perms::owner_read | fs::perms::owner_write);
    make(root / "zsh", fs::perms::owner_all);
    const std::string bin = (root / "bin").string();
    const std::string plain = (root / "plain").string();
    const std::string zsh = (root / "zsh").string();
    // A folder usually carries execute bits too, so testing those alone would accept it as a
    // shell.
    const std::string folder = (root / "folder-shell").string();

    struct Case {
        std::string_view what;
        files::ShellSources sources;
        std::string shell;
    };
    // Each row gives PATH, SHELL and the login shell, in that order. In the "a relative SHELL"
    // row, PATH holds only the pwsh that cannot run and "zsh" is not absolute, so the login shell
    // wins. When all three fail, the answer is /bin/sh.
    const Case cases[] = {
        {"pwsh on PATH comes first", {"/nonexistent:" + bin, zsh, zsh}, bin + "/pwsh"},
        {"a pwsh that cannot run is passed over", {plain, zsh, std::nullopt}, zsh},
        {"relative PATH entries are not searched", {"bin:", zsh, std::nullopt}, zsh},
        {"no PATH", {std::nullopt, zsh, std::nullopt}, zsh},
        {"a relative SHELL is passed over", {plain, "zsh", zsh}, zsh},
        {"a folder is no shell", {plain, folder, zsh}, zsh},
        {"a missing SHELL", {plain, std::nullopt, zsh}, zsh},
        {"nothing usable", {plain, folder, std::string()}, "/bin/sh"},
        {"a login shell that is gone", {std::nullopt, std::nullopt, (root / "gone").string()}, "/bin/sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files::choose_shell(c.sources), c.shell);
    }
    fs::remove_all(root);
}

TEST(ShellEnvironment, AddsTermAndColortermOnlyWhereUnset) {
    using Env = std::vector<std::string>;
    struct Case {
        Env given;
        Env expected;
    };
    // Names count only when they match up to the "=": TERMINAL=x does not stand for TERM. A
    // variable set to nothing, such as COLORTERM=, counts as set and is kept. Additions go at the
    // end, TERM first.
    const Case cases[] = {
        {{"HOME=/h"}, {"HOME=/h", "TERM=xterm-256color", "COLORTERM=truecolor"}},
        {{"TERM=dumb", "COLORTERM="}, {"TERM=dumb", "COLORTERM="}},
        {{"TERMINAL=x", "COLORTERMX=y"}, {"TERMINAL=x", "COLORTERMX=y", "TERM=xterm-256color", "COLORTERM=truecolor"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::shell_environment(c.given), c.expected);
}

}  // namespace
}  // namespace qv::test
