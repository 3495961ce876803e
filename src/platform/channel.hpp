// platform/channel.hpp — the page's command channel on the main view: the "qv" script message handler
// with reply, the document-start script with the invoke key, key checking, and routing of each call to
// the shell's own services or to the application's command handler. No other view gets a channel.
#pragma once
#include "platform/shell_state.hpp"

namespace qv::platform {

// Registers the handler and the key script on state.content (before the view loads anything).
void install_channel(ShellState& state);

}  // namespace qv::platform
