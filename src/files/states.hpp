// files/states.hpp — the shared states of the terminal, the folder watcher and the file-name index.
// Each guards itself; the sessions, watchers and indexes they hold arrive with their modules.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "files/folder_watch.hpp"
#include "files/search_index.hpp"
#include "platform/pty.hpp"

namespace qv::files {

class TerminalSession;  // files/terminal_session.hpp

struct TerminalState {
    TerminalState();
    ~TerminalState();
    std::mutex mutex;
    std::unique_ptr<TerminalSession> session;       // the running shell, from a spawn until it exits and the next spawn
    std::vector<platform::PtyLeftovers> leftovers;  // what shells that exited left running, ended with the program
};

// The watched folder (none until `watch_folder`).
struct WatchState {
    explicit WatchState(std::chrono::milliseconds quiet_period = kWatchQuietPeriod) : quiet(quiet_period) {}

    std::mutex mutex;
    std::unique_ptr<FolderWatch> watch;
    std::chrono::milliseconds quiet;           // how long a burst stays open after its last event
    platform::WatcherOptions watcher_options;  // a test hands in its seams
};

// The file-name index (none until the first search). Owned by a shared pointer: an index's builder
// thread keeps the state alive until it ends.
struct SearchState : std::enable_shared_from_this<SearchState> {
    std::mutex mutex;
    std::optional<SearchIndex> index;
    FolderReaders read_folder = folder_reader;  // a test hands in a synthetic tree, or steps in between reads
};

// Stops the terminal's shell process, if one runs, and what earlier shells left running; never fails.
void kill_terminal_session(TerminalState& state);

}  // namespace qv::files
