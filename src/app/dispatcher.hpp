// app/dispatcher.hpp — the command dispatcher: finds the command, decodes its arguments in row order,
// runs it at once or as a task, and answers the call exactly once: from the function's return value, or
// later through its completion, also when the handler throws.
#pragma once
#include "app/app.hpp"
#include "platform/ipc.hpp"

namespace qv::app {

struct Command;

// False when the command is unknown (the shell then rejects the call).
bool invoke_handler(const App& app, platform::IpcCall call);

// Decodes and runs one call of `command` on the calling thread; it is answered there, or later through
// the function's completion.
void run_call(const App& app, const Command& command, platform::IpcCall& call);

}  // namespace qv::app
