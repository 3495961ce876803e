// platform/channel.hpp — the page's command channel on the main view: the "qv" script message handler,
// the document-start script with the invoke key, key checking, routing of each call to the shell's own
// services or to the application's command handler, and each call's answer handed back to the page by id
// (platform/ipc_wire.hpp has the wire form). No other view gets a channel.
#pragma once
#include "platform/shell_state.hpp"

namespace qv::platform {

// Registers the handler and the key script on state.content (before the view loads anything).
void install_channel(ShellState& state);

}  // namespace qv::platform
