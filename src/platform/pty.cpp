#include "platform/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/os_error.hpp"

namespace qv::platform {

namespace {

winsize to_winsize(PtySize size) {
    const PtySize usable = usable_size(size);
    winsize ws{};
    ws.ws_col = usable.cols;
    ws.ws_row = usable.rows;
    return ws;
}

// The child's end after a failed step: its error number goes up the report pipe.
[[noreturn]] void child_failed(int report) {
    const int error_number = errno;
    if (::write(report, &error_number, sizeof error_number) < 0) {
        // nobody to tell
    }
    ::_exit(127);
}

// In the child between fork and exec, so async-signal-safe calls only (no allocation, no locks).
[[noreturn]] void run_child(int tty, int report, const char* program, char* const* argv, char* const* envp,
                            const char* folder) {
    // Both go above stdio first, so that the dup2 calls below cannot overwrite either of them.
    if (const int moved = ::fcntl(report, F_DUPFD_CLOEXEC, 3); moved >= 0) report = moved;
    tty = ::fcntl(tty, F_DUPFD_CLOEXEC, 3);
    if (tty < 0) child_failed(report);

    // A shell starts with every signal delivered and handled the default way, whatever the program does.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &by_default, nullptr);  // SIGKILL, SIGSTOP and libc's own refuse; nothing to do

    if (::setsid() < 0) child_failed(report);
    if (::ioctl(tty, TIOCSCTTY, 0) < 0) child_failed(report);
    for (int fd = 0; fd <= 2; ++fd)
        if (::dup2(tty, fd) < 0) child_failed(report);

    // None of the program's descriptors reach the shell (the MCP socket, watches, store files); the
    // report pipe stays until exec closes it.
    if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);

    // A starting folder that is gone leaves the shell where the program is, rather than no shell at all.
    if (folder && ::chdir(folder) != 0) {
        // keep the current folder
    }
    ::execve(program, argv, envp);
    child_failed(report);
}

std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const auto& text : texts)
        out.push_back(const_cast<char*>(text.c_str()));
    out.push_back(nullptr);
    return out;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The session id in /proc/<pid>/stat ("pid (comm) state ppid pgrp session …"); none for a zombie, a
// process that is gone, or a line that cannot be read.
std::optional<int> live_session_of(int pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const fsio::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (n <= 0) return std::nullopt;
    buffer[n] = '\0';
    // The command name may hold anything, ")" included: the fields start after the last ")".
    const char* end_of_name = nullptr;
    for (const char* p = buffer; *p; ++p)
        if (*p == ')') end_of_name = p;
    if (!end_of_name) return std::nullopt;
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(end_of_name + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4) return std::nullopt;
    if (state == 'Z' || state == 'X' || state == 'x') return std::nullopt;
    return session;
}

// Kills every live process of the session but its leader. Each one is signalled through a pidfd opened
// before its session is read and still alive after, so a process id reused meanwhile is never signalled.
// Processes may fork while they are listed: the listing repeats until it finds none.
void kill_members(int session_id) {
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        bool any = false;
        for (const int pid : session_members(session_id)) {
            if (pid == session_id) continue;
            const fsio::UniqueFd member(::pidfd_open(pid, 0));
            if (!member) continue;
            if (live_session_of(pid) != session_id || ::pidfd_send_signal(member.get(), 0, nullptr, 0) != 0) continue;
            ::pidfd_send_signal(member.get(), SIGKILL, nullptr, 0);
            any = true;
        }
        if (!any) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

PtySize usable_size(PtySize size) {
    return {std::max<std::uint16_t>(size.cols, 1), std::max<std::uint16_t>(size.rows, 1)};
}

Result<PtyPair> open_pty(PtySize size) {
    fsio::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master) return fail(os_error_text(errno));
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return fail(os_error_text(errno));
    const winsize ws = to_winsize(size);
    if (::ioctl(master.get(), TIOCSWINSZ, &ws) != 0) return fail(os_error_text(errno));
    // The subordinate side through the master itself: no path to look up, and close-on-exec from the start.
    fsio::UniqueFd tty(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty) return fail(os_error_text(errno));
    return PtyPair{std::move(master), std::move(tty)};
}

Result<PtyProcess> start_in_pty(PtyPair pair, const PtyCommand& command) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    fsio::UniqueFd report_read(pipe_ends[0]);
    fsio::UniqueFd report_write(pipe_ends[1]);

    // Everything the child uses is ready before the fork: it may not allocate.
    const std::vector<char*> argv = pointers(command.args);
    const std::vector<char*> envp = pointers(command.env);
    const char* folder = command.folder ? command.folder->c_str() : nullptr;

    const pid_t pid = ::fork();
    if (pid < 0) return fail(os_error_text(errno));
    if (pid == 0)
        run_child(pair.tty.get(), report_write.get(), command.program.c_str(), argv.data(), envp.data(), folder);

    pair.tty.close();  // the child holds its own; with ours gone, the master reads EIO once the shell's side closes
    report_write.close();
    fsio::UniqueFd pidfd(::pidfd_open(pid, 0));
    const int pidfd_error = errno;

    // The pipe closes at a successful exec and carries the error number of a failed one.
    int child_error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report_read.get(), &child_error, sizeof child_error);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof child_error)) {
        reap(pid);
        return fail(os_error_text(child_error));
    }
    if (!pidfd) {
        ::kill(pid, SIGKILL);  // still our unreaped child: its id cannot have been reused
        reap(pid);
        return fail(os_error_text(pidfd_error));
    }
    return PtyProcess{std::move(pair.master), std::move(pidfd), pid};
}

Status resize_pty(int master, PtySize size) {
    const winsize ws = to_winsize(size);
    if (::ioctl(master, TIOCSWINSZ, &ws) != 0) return fail(os_error_text(errno));
    return {};
}

void end_pty_session(PtyProcess& process) {
    if (!process.pidfd) return;
    ::pidfd_send_signal(process.pidfd.get(), SIGKILL, nullptr, 0);
    // The leader is not reaped yet, so its id, which is the session's, names this session only.
    kill_members(process.pid);
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(process.pidfd.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
    process.pidfd.close();
}

PtyLeftovers reap_pty_leader(PtyProcess& process) {
    PtyLeftovers left{process.pid, {}};
    if (!process.pidfd) return left;
    // Listed before the leader is reaped: until then its id names this session only.
    for (const int pid : session_members(process.pid)) {
        if (pid == process.pid) continue;
        fsio::UniqueFd member(::pidfd_open(pid, 0));
        if (member && live_session_of(pid) == process.pid) left.members.push_back({pid, std::move(member)});
    }
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(process.pidfd.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
    process.pidfd.close();
    return left;
}

void end_pty_leftovers(PtyLeftovers& leftovers) {
    bool pinned = false;
    for (const auto& member : leftovers.members) {
        // Alive (a pidfd reads as ready once its process has exited) and still in the session.
        pollfd fd{member.pidfd.get(), POLLIN, 0};
        if (::poll(&fd, 1, 0) == 0 && live_session_of(member.pid) == leftovers.session_id) pinned = true;
    }
    // Processes the kept ones started since are found by the session's id, while it is surely this one's.
    if (pinned) kill_members(leftovers.session_id);
    for (const auto& member : leftovers.members)
        ::pidfd_send_signal(member.pidfd.get(), SIGKILL, nullptr, 0);
    leftovers.members.clear();
}

std::vector<int> session_members(int session_id) {
    std::vector<int> members;
    auto names = fsio::folder_names("/proc");
    if (!names) return members;
    for (const auto& name : *names) {
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int pid = std::atoi(name.c_str());
        if (live_session_of(pid) == session_id) members.push_back(pid);
    }
    return members;
}

}  // namespace qv::platform
