/*
 * Builds and destroys TerminalState here, where its unique_ptr can see TerminalSession complete.
 */
#include "files/states.hpp"

#include "files/terminal_session.hpp"

namespace qv::files {

TerminalState::TerminalState() = default;
TerminalState::~TerminalState() = default;

}  // namespace qv::files
