#include "files/terminal_session.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/codec/base64.hpp"
#include "core/json/writer.hpp"
#include "core/log/log.hpp"
#include "core/os_error.hpp"
#include "files/terminal_shell.hpp"

namespace qv::files {

namespace {

constexpr std::string_view kArea = "terminal";
constexpr std::chrono::milliseconds kRoomCheck{50};  // how often a waiting reader looks for the end

}  // namespace

struct TerminalSession::Link {
    explicit Link(platform::PtyProcess shell) : process(std::move(shell)), master(process.master.get()) {}

    platform::PtyProcess process;  // the shell; reaped by the reader when it exits, else at the session's end
    int master;
    fsio::UniqueFd stop_fd;  // an eventfd that turns readable once, when the session ends
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable queued;
    std::string queue;                       // bytes waiting for the writer, in order
    std::size_t writing = 0;                 // bytes the writer has taken and not written yet
    std::optional<std::string> write_error;  // once a write failed, every later write answers this

    // The shell has exited and been reaped; what it left running is kept for the program's end.
    std::atomic<bool> ended{false};
    std::mutex process_mutex;
    platform::PtyLeftovers leftovers;

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        queued.notify_all();
        const std::uint64_t one = 1;
        if (::write(stop_fd.get(), &one, sizeof one) < 0) {
            // an eventfd write of 1 fails only on overflow, and it is written once
        }
    }

    // The reader, once the shell has exited: reaps it and keeps what is left of its session.
    void end_shell() {
        std::lock_guard lock(process_mutex);
        leftovers = platform::reap_pty_leader(process);
        ended = true;
    }
};

namespace {

using Link = TerminalSession::Link;

enum class Ready { Yes, Stop, ShellGone };

// Waits until the master has `events`, the session ends or, with `watch_shell`, the shell exits.
Ready wait_for(const Link& link, short events, bool watch_shell = false) {
    std::array<pollfd, 3> fds{
        {{link.master, events, 0}, {link.stop_fd.get(), POLLIN, 0}, {link.process.pidfd.get(), POLLIN, 0}}};
    const nfds_t count = watch_shell ? 3 : 2;
    for (;;) {
        if (::poll(fds.data(), count, -1) >= 0) break;
        if (errno != EINTR) break;  // cannot happen with valid descriptors; the read or write tells
    }
    if (fds[1].revents != 0) return Ready::Stop;
    // What the shell wrote is read before its exit is noticed.
    if (watch_shell && fds[0].revents == 0 && fds[2].revents != 0) return Ready::ShellGone;
    return Ready::Yes;
}

// While too many events are on their way to the page, the reader waits; false when the session ends first.
bool wait_for_room(const Link& link, const TerminalEvents& events) {
    if (!events.wait_for_room) return !link.stopping;
    while (!events.wait_for_room(kTerminalMaxPendingEvents, kRoomCheck))
        if (link.stopping) return false;
    return !link.stopping;
}

std::string output_payload(std::string_view bytes) {
    std::string json = "\"";
    json += codec::base64_encode(bytes);
    json += '"';
    return json;
}

// One per session: each read of up to 8192 bytes goes out as one event, in order; at the end (EOF, the
// shell's exit, a read error, a failed emit or the session's end) the exit event, once. Once the shell
// has exited, what it wrote is read to the end, and the shell is reaped before the exit event goes, so
// the page's next spawn finds the session ended.
void read_output(std::shared_ptr<Link> link, TerminalEvents events) {
    std::array<char, kTerminalReadSize> buffer;
    std::uint64_t total = 0;
    bool shell_gone = false;  // the shell has exited: read what is left without waiting
    bool shell_ended = false;
    while (wait_for_room(*link, events)) {
        if (!shell_gone) {
            const Ready ready = wait_for(*link, POLLIN, true);
            if (ready == Ready::Stop) break;
            shell_gone = ready == Ready::ShellGone;
        }
        const ssize_t n = ::read(link->master, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && !shell_gone) continue;
        // With the shell's side closed, the master reads EIO: the end of the output, not a failure.
        if (n == 0 || (n < 0 && (errno == EIO || errno == EAGAIN))) {
            log::line(kArea, "pty reader: EOF after {} bytes", total);
            shell_ended = true;
            break;
        }
        if (n < 0) {
            log::line(kArea, "pty reader error after {} bytes: {}", total, os_error_text(errno));
            break;
        }
        if (total == 0) log::line(kArea, "first output from the shell: {} bytes", n);
        total += static_cast<std::uint64_t>(n);
        const Status sent = events.emit(kTerminalOutputEvent, output_payload({buffer.data(), static_cast<size_t>(n)}));
        if (!sent) {
            log::line(kArea, "emit failed: {}", sent.error());
            break;
        }
    }
    // The output has ended: the shell has exited, or closed the terminal and is of no use any more.
    if (shell_ended) link->end_shell();
    (void)events.emit(kTerminalExitEvent, "null");
}

// One per session: drains the queue into the non-blocking master. A shell that does not read holds up
// only this thread; the commands and the exit step never wait on it.
void write_input(std::shared_ptr<Link> link) {
    std::string chunk;
    for (;;) {
        {
            std::unique_lock lock(link->mutex);
            link->writing = 0;
            link->queued.wait(lock, [&] { return link->stopping || !link->queue.empty(); });
            if (link->stopping) return;
            chunk.swap(link->queue);
            link->writing = chunk.size();
        }
        std::size_t done = 0;
        while (done < chunk.size()) {
            const ssize_t n = ::write(link->master, chunk.data() + done, chunk.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                if (wait_for(*link, POLLOUT) == Ready::Stop) return;
            } else {
                std::lock_guard lock(link->mutex);
                link->write_error = os_error_text(n < 0 ? errno : EIO);
                link->queue.clear();
                return;
            }
        }
        chunk.clear();
    }
}

// ["/bin/bash"]: the argument list as the spawning line shows it.
std::string quoted_list(const std::vector<std::string>& args) {
    std::string out = "[";
    for (const auto& arg : args) {
        if (out.size() > 1) out += ", ";
        json::append_escaped(out, arg);
    }
    out += ']';
    return out;
}

}  // namespace

TerminalSession::TerminalSession(std::shared_ptr<Link> link) : link_(std::move(link)) {}

// Both threads are stopped first (neither waits on the shell), then the shell and what is left of its
// session are ended.
TerminalSession::~TerminalSession() {
    link_->stop();
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(link_->process_mutex);
    if (link_->ended) {
        platform::end_pty_leftovers(link_->leftovers);
    } else {
        platform::end_pty_session(link_->process);
    }
}

int TerminalSession::pid() const {
    return link_->process.pid;
}

bool TerminalSession::ended() const {
    return link_->ended;
}

platform::PtyLeftovers TerminalSession::take_leftovers() {
    std::lock_guard lock(link_->process_mutex);
    return std::exchange(link_->leftovers, platform::PtyLeftovers{});
}

Result<std::unique_ptr<TerminalSession>> TerminalSession::start(const TerminalEvents& events, platform::PtySize size) {
    size = platform::usable_size(size);
    auto pair = platform::open_pty(size);
    if (!pair) return fail(std::string(terminal_text::kOpenFailed) + pair.error());
    fsio::UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_fd) return fail(os_error_text(errno));

    const platform::PtyCommand command = terminal_command();
    log::line(kArea, "spawning {} ({}x{})", quoted_list(command.args), size.cols, size.rows);
    auto process = platform::start_in_pty(std::move(*pair), command);
    if (!process) return fail(std::string(terminal_text::kSpawnFailed) + process.error());
    log::line(kArea, "shell started, pid Some({})", process->pid);

    // From here the session owns the shell: if a thread cannot start, ending the session cleans up.
    auto link = std::make_shared<Link>(std::move(*process));
    link->stop_fd = std::move(stop_fd);
    std::unique_ptr<TerminalSession> session(new TerminalSession(std::move(link)));
    session->reader_ = std::thread(read_output, session->link_, events);
    session->writer_ = std::thread(write_input, session->link_);
    return session;
}

Status TerminalSession::write(std::string_view data) {
    if (link_->ended) return fail(terminal_text::kShellExited);
    {
        std::lock_guard lock(link_->mutex);
        if (link_->write_error) return fail(*link_->write_error);
        if (data.empty()) return {};
        // A shell that does not read cannot make the program hold all that is typed or pasted.
        if (link_->queue.size() + link_->writing + data.size() > kTerminalMaxQueuedInput) {
            return fail(terminal_text::kInputFull);
        }
        link_->queue.append(data);
    }
    link_->queued.notify_one();
    return {};
}

Status TerminalSession::resize(platform::PtySize size) const {
    return platform::resize_pty(link_->master, size);
}

Status terminal_spawn(TerminalState& state, const TerminalEvents& events, std::uint16_t cols, std::uint16_t rows) {
    std::lock_guard lock(state.mutex);
    if (state.session && !state.session->ended()) {
        log::line(kArea, "spawn requested but a session already exists — reusing it");
        return {};
    }
    if (state.session) {
        // The shell has exited: a new one takes its place; the jobs it left running stay to the end.
        log::line(kArea, "the shell has exited — starting a new one");
        state.leftovers.push_back(state.session->take_leftovers());
        state.session.reset();
    }
    auto session = TerminalSession::start(events, {cols, rows});
    if (!session) return fail(session.error());
    state.session = std::move(*session);
    return {};
}

Status terminal_write(TerminalState& state, std::string_view data) {
    std::lock_guard lock(state.mutex);
    return state.session ? state.session->write(data) : Status{};
}

Status terminal_resize(TerminalState& state, std::uint16_t cols, std::uint16_t rows) {
    std::lock_guard lock(state.mutex);
    return state.session && !state.session->ended() ? state.session->resize({cols, rows}) : Status{};
}

void kill_terminal_session(TerminalState& state) {
    std::lock_guard lock(state.mutex);
    state.session.reset();
    for (auto& left : state.leftovers)
        platform::end_pty_leftovers(left);
    state.leftovers.clear();
}

}  // namespace qv::files
