#include "files/states.hpp"

namespace qv::files {

void kill_terminal_session(TerminalState& state) {
    // No terminal session exists in this build yet: holding the lock is all there is to do.
    std::lock_guard lock(state.mutex);
}

}  // namespace qv::files
