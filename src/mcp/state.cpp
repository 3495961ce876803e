/*
 * Carries out the short operations on the MCP state: connection statuses, the last start error and
 * the order of settings changes. Status writers and readers meet in one map behind statuses_mutex,
 * and readers return copies, so a caller holds no reference that another thread could change.
 * Settings changes form a chain in which a caller takes its predecessor's slot and leaves its own
 * for the next.
 */
#include "mcp/state.hpp"

#include <algorithm>
#include <utility>

namespace qv::mcp {

namespace {
constexpr std::string_view kConfirmed = "connected";
constexpr std::string_view kUnknown = "unknown";
}  // namespace

void set_connection_status(McpShared& shared, const std::string& connection_id, std::string status) {
    std::lock_guard lock(shared.statuses_mutex);
    shared.statuses[connection_id] = std::move(status);
}

void report_connection_status(McpState& state, const std::string& connection_id, std::string status) {
    set_connection_status(*state.shared, connection_id, std::move(status));
}

std::string reported_status(const McpShared& shared, const std::string& connection_id) {
    std::lock_guard lock(shared.statuses_mutex);
    auto found = shared.statuses.find(connection_id);
    // The copy is built before the lock guard is destroyed, so a concurrent erase cannot free the
    // text being read.
    return found == shared.statuses.end() ? std::string(kUnknown) : found->second;
}

void forget_connection_status(McpShared& shared, const std::string& connection_id) {
    std::lock_guard lock(shared.statuses_mutex);
    shared.statuses.erase(connection_id);
}

std::vector<std::string> confirmed_connection_ids(McpState& state) {
    std::vector<std::string> ids;
    std::lock_guard lock(state.shared->statuses_mutex);
    for (const auto& [id, status] : state.shared->statuses)
        if (status == kConfirmed) ids.push_back(id);
    return ids;
}

std::vector<ReportedStatus> reported_connection_statuses(McpState& state) {
    std::vector<ReportedStatus> statuses;
    {
        std::lock_guard lock(state.shared->statuses_mutex);
        statuses.reserve(state.shared->statuses.size());
        for (const auto& [id, status] : state.shared->statuses)
            statuses.push_back({id, status});
    }
    // The hash map yields ids in arbitrary order; the copies are sorted after the lock is
    // released, so other threads don't wait for it.
    std::ranges::sort(statuses, {}, &ReportedStatus::connection_id);
    return statuses;
}

void set_last_error(McpState& state, std::optional<std::string> text) {
    std::lock_guard lock(state.last_error_mutex);
    state.last_error = std::move(text);
}

std::optional<std::string> last_error(McpState& state) {
    std::lock_guard lock(state.last_error_mutex);
    return state.last_error;
}

SettingsTurn take_settings_turn(McpState& state) {
    auto mine = async::Slot<>::make();
    std::lock_guard lock(state.turn_mutex);
    // Swapping under the lock gives two simultaneous callers different predecessors: the first
    // change gets null and leaves slot A, the second gets A and leaves B. `mine` is copied into
    // the exchange, so it is still set for the sender.
    return SettingsTurn{std::exchange(state.last_turn, mine), async::SlotSender<>(mine)};
}

}  // namespace qv::mcp
