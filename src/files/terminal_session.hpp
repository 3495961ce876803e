// files/terminal_session.hpp — the terminal: one shell per program run in a pseudo-terminal. What the
// page types is queued for a writer on the non-blocking master; what the shell prints goes to the page
// read by read as events, through the emitter app hands in; the session ends with the program.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "core/result.hpp"
#include "files/states.hpp"
#include "platform/ipc.hpp"
#include "platform/pty.hpp"

namespace qv::files {

namespace terminal_text {
inline constexpr std::string_view kOpenFailed = "openpty failed: ";
inline constexpr std::string_view kSpawnFailed = "spawn failed: ";
inline constexpr std::string_view kShellExited =
    "The shell has exited; the terminal starts a new one when it opens again.";
inline constexpr std::string_view kInputFull =
    "The shell is not reading its input: 4 MiB typed or pasted are still waiting, so this was not sent.";
}  // namespace terminal_text

inline constexpr std::string_view kTerminalOutputEvent = "terminal://output";  // base64 of one read
inline constexpr std::string_view kTerminalExitEvent = "terminal://exit";      // null, once
inline constexpr std::size_t kTerminalReadSize = 8192;
// Events on their way to the page before the reader waits: a flood of output then stays within a few
// hundred KiB instead of growing memory and freezing the window.
inline constexpr std::size_t kTerminalMaxPendingEvents = 64;
// Input waiting for a shell that does not read it: past this, a write is refused (kInputFull says so).
inline constexpr std::size_t kTerminalMaxQueuedInput = 4 << 20;
static_assert(kTerminalMaxQueuedInput == 4 << 20, "terminal_text::kInputFull names the limit");

// Where the session's events go.
struct TerminalEvents {
    platform::EmitFn emit;
    // Waits up to `timeout` while more than `limit` events are on their way to the page; true once there
    // is room. None: the reader never waits.
    std::function<bool(std::size_t limit, std::chrono::milliseconds timeout)> wait_for_room;
};

// Starts the shell in a terminal of `cols` x `rows`, or keeps the running session (its size unchanged).
// A session whose shell has exited is replaced by a new one.
Status terminal_spawn(TerminalState& state, const TerminalEvents& events, std::uint16_t cols, std::uint16_t rows);

// Queues the text's bytes for the shell and answers at once; nothing without a session. Refused once
// the shell has exited, or while 4 MiB wait for a shell that does not read them.
Status terminal_write(TerminalState& state, std::string_view data);

// Sets the terminal's size; nothing without a session.
Status terminal_resize(TerminalState& state, std::uint16_t cols, std::uint16_t rows);

// The running shell with its reader and writer threads. When the shell exits, the reader reaps it and
// keeps what it left running. Ending the session stops both threads (neither waits on the shell), then
// kills the shell and every process left in its session and reaps the shell.
class TerminalSession {
public:
    static Result<std::unique_ptr<TerminalSession>> start(const TerminalEvents& events, platform::PtySize size);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    Status write(std::string_view data);
    Status resize(platform::PtySize size) const;
    int pid() const;
    // The shell has exited and been reaped.
    bool ended() const;
    // After the shell has exited: what is left of its session, which the session then leaves alone.
    platform::PtyLeftovers take_leftovers();

    struct Link;  // what the session shares with its reader and writer

private:
    explicit TerminalSession(std::shared_ptr<Link> link);

    std::shared_ptr<Link> link_;
    std::thread reader_;
    std::thread writer_;
};

}  // namespace qv::files
