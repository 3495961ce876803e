// app/mcp_commands.hpp — the MCP server's settings commands and its start at launch: each change is
// saved in settings.json first, then the server is started, restarted or stopped as the saved settings
// say, on the program's io_context; the changes take turns, each whole, in the order they were asked
// for. Every command answers with the server's status.
#pragma once
#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "core/completion.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/state.hpp"

namespace qv::app {

namespace text {
inline constexpr std::string_view kPortTooLow = "Pick a port of 1024 or above.";
}  // namespace text

Result<mcp::McpStatus> mcp_status(const App& app, mcp::McpState& state);
void mcp_set_enabled(Completion<mcp::McpStatus> done, const App& app, bool enabled);
void mcp_set_port(Completion<mcp::McpStatus> done, const App& app, std::uint16_t port);
void mcp_regenerate_token(Completion<mcp::McpStatus> done, const App& app);

// The launch start: in the background, its failure written as an "[mcp] " line and kept as the last error.
void start_mcp_server(const App& app, std::uint16_t port, const std::string& token);

// What every start of this program's server uses: a backend over `app`, the page's own origin.
mcp::StartContext mcp_start_context(const App& app);

}  // namespace qv::app
