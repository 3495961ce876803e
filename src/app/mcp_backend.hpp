// app/mcp_backend.hpp — the MCP server's way to the rest of the program: each operation forwards to the
// store, client or cache that does the work. Remote calls block their thread, so they run on the task
// workers, never on the server's own threads; an await that is given up aborts the transfer.
#pragma once
#include <memory>

#include "app/app.hpp"
#include "mcp/backend.hpp"

namespace qv::app {

inline constexpr std::string_view kMcpActivityEvent = "mcp://activity";

std::shared_ptr<mcp::McpBackend> make_app_backend(const App& app);

}  // namespace qv::app
