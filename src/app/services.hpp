// app/services.hpp — the background services the setup step starts once the window exists, and the
// exit step.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "app/app.hpp"

namespace qv::app {

// Background services of other modules, started by the setup step.
struct Services {
    // Starts the MCP server on `port` with `token` in the background and returns at once.
    std::function<void(const App& app, std::uint16_t port, const std::string& token)> start_mcp_server;
    // Starts the token refresh, which runs for the life of the process, and returns.
    std::function<void(App app)> start_token_refresh;
};

// What this build has of them.
Services default_services();

// Starts the MCP server when settings.json enables it and holds a token; never fails.
void autostart_mcp_server(const App& app, const Services& services);

// Once the main window exists: the MCP autostart, then the token refresh task.
void setup_hook(const App& app, const Services& services);

// At the exit event: stops the terminal's shell process, if any.
void on_exit(const App& app);

}  // namespace qv::app
