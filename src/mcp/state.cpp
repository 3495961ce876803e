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

std::vector<std::string> confirmed_connection_ids(McpState& state) {
    std::vector<std::string> ids;
    std::lock_guard lock(state.shared->statuses_mutex);
    for (const auto& [id, status] : state.shared->statuses)
        if (status == "connected") ids.push_back(id);
    return ids;
}

}  // namespace qv::mcp
