// platform/shell_services.hpp — the shell's own services that the page calls as "shell:<name>": native
// dialogs, the system opener, reveal in the file manager, the window's close protocol, the notice
// that the window loaded its page again, and the count of the key presses it handed the page.
#pragma once
#include <string_view>

#include "platform/ipc.hpp"
#include "platform/shell_state.hpp"

namespace qv::platform {

inline constexpr std::string_view kShellServicePrefix = "shell:";

// The event the page hears when the window is asked to close while it listens for that.
inline constexpr std::string_view kCloseRequestedEvent = "window://close-requested";

// Runs one "shell:…" call on the main thread; answers it exactly once (an unknown name: "Command … not found").
void run_shell_service(ShellState& state, IpcCall call);

}  // namespace qv::platform
