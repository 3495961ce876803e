// files/states.hpp — the shared states of the terminal, the folder watcher and the file-name index.
// Each guards itself; the sessions, watchers and indexes they hold arrive with their modules.
#pragma once
#include <memory>
#include <mutex>

namespace qv::files {

class TerminalSession;  // files/terminal_session.hpp

struct TerminalState {
    TerminalState();
    ~TerminalState();
    std::mutex mutex;
    std::unique_ptr<TerminalSession> session;  // the one shell of this run, from its first spawn to the exit
};

struct WatchState {
    std::mutex mutex;
};

struct SearchState {
    std::mutex mutex;
};

// Stops the terminal's shell process, if one runs; never fails.
void kill_terminal_session(TerminalState& state);

}  // namespace qv::files
