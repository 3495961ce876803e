#include "mcp/state.hpp"

namespace qv::mcp {

void report_connection_status(McpState& state, const std::string& connection_id, std::string status) {
    std::lock_guard lock(state.shared->statuses_mutex);
    state.shared->statuses[connection_id] = std::move(status);
}

std::string connection_status(McpState& state, const std::string& connection_id) {
    std::lock_guard lock(state.shared->statuses_mutex);
    auto found = state.shared->statuses.find(connection_id);
    return found == state.shared->statuses.end() ? "unknown" : found->second;
}

}  // namespace qv::mcp
