// platform/pty.hpp — a program in a pseudo-terminal of its own: the terminal pair, the child in a new
// session with the terminal as its controlling one, the terminal's size, and the end of that session.
// Every descriptor here is close-on-exec, and the child keeps none of the program's.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/result.hpp"

namespace qv::platform {

struct PtySize {
    std::uint16_t cols = 80;
    std::uint16_t rows = 24;
};

// What to run: started as is (no search of PATH), with exactly this environment.
struct PtyCommand {
    std::string program;                // an absolute path
    std::vector<std::string> args;      // the whole argument list, the program's name first
    std::vector<std::string> env;       // "NAME=value" entries
    std::optional<std::string> folder;  // the starting folder; none: the program's own
};

// A terminal pair: the controlling side (non-blocking) and the subordinate side the child gets.
struct PtyPair {
    fsio::UniqueFd master;
    fsio::UniqueFd tty;
};

// The running child. The pidfd refers to the child for as long as it is held, so a recycled process id
// is never signalled.
struct PtyProcess {
    fsio::UniqueFd master;
    fsio::UniqueFd pidfd;
    int pid = 0;
};

// A size of 0 columns or rows is taken as 1: full-screen programs divide by it.
PtySize usable_size(PtySize size);

// Opens a terminal pair of `size` (its usable size); the system's wording of a failure.
Result<PtyPair> open_pty(PtySize size);

// Starts `command` on the pair's subordinate side, as the leader of a new session whose controlling
// terminal it is, and gives the subordinate side up; the system's wording of a failure, a failed exec
// included.
Result<PtyProcess> start_in_pty(PtyPair pair, const PtyCommand& command);

// Sets the terminal's size (the usable size of `size`); the system's wording of a failure.
Status resize_pty(int master, PtySize size);

// Kills the child and every process still in its session, then reaps the child; waits for nothing
// else. Afterwards the process holds no pidfd. Never fails.
void end_pty_session(PtyProcess& process);

// What is left of a session whose leader has exited and been reaped: the processes still in it, each
// held by a pidfd (a job the shell left running outlives it, as it would in any terminal).
struct PtyLeftovers {
    int session_id = 0;
    struct Member {
        int pid = 0;
        fsio::UniqueFd pidfd;
    };
    std::vector<Member> members;
};

// After the child has exited (its pidfd turned readable): keeps what is left of its session, then
// reaps the child. Afterwards the process holds no pidfd. Never fails.
PtyLeftovers reap_pty_leader(PtyProcess& process);

// Kills what is left of a session: every process still in it while a kept member, alive and in it,
// holds the session's id (which cannot then name another session), and the kept members themselves.
void end_pty_leftovers(PtyLeftovers& leftovers);

// The ids of the live processes (zombies excluded) whose session is `session_id`.
std::vector<int> session_members(int session_id);

}  // namespace qv::platform
