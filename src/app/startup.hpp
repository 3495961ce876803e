// app/startup.hpp — the program's entry: the shared states, the command channel, the window built from
// its configuration, and the setup and exit steps of app/services.hpp.
#pragma once

namespace qv::app {

// The whole program; returns the process's exit code.
int run();

}  // namespace qv::app
