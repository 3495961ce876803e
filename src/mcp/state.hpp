// mcp/state.hpp — what the MCP server keeps while the program runs: the connection statuses the
// window reports, and the last start error.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::mcp {

// The part shared with the server's tasks.
struct McpShared {
    std::mutex statuses_mutex;
    std::map<std::string, std::string> statuses;  // connection id -> the page's status text
};

struct McpState {
    std::shared_ptr<McpShared> shared = std::make_shared<McpShared>();
    std::mutex server_mutex;
    std::optional<std::string> last_start_error;
};

// Keeps the page's status text for a connection; only "connected" lets assistants use it.
void report_connection_status(McpState& state, const std::string& connection_id, std::string status);

// The status the window last reported for a connection; "unknown" when none was.
std::string connection_status(McpState& state, const std::string& connection_id);

// The connections whose last reported status is exactly "connected", copied out, in no promised order.
std::vector<std::string> confirmed_connection_ids(McpState& state);

}  // namespace qv::mcp
