// mcp/state.hpp — what the MCP server keeps while the program runs: the block the window and every
// running server share (the connection statuses the page reports, the cursors of paged SQL calls), the
// handle of the running server, the text of its last failed start and the turns of settings changes.
// Each has a lock of its own, held for one operation, never across a wait and never two at once.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/async/slot.hpp"
#include "core/json/record.hpp"
#include "mcp/tools/data/cursor_store.hpp"

namespace qv::mcp {

// Connection id -> the status text the page last reported for it.
using ConnectionStatusMap = std::unordered_map<std::string, std::string>;

// Shared by the window's commands and every server, for the life of the process: a restart keeps it.
struct McpShared {
    // `clock` times the cursors' idle limit (tests move one by hand).
    explicit McpShared(MonotonicClock clock = std::chrono::steady_clock::now) : cursors(std::move(clock)) {}

    mutable std::mutex statuses_mutex;
    ConnectionStatusMap statuses;
    CursorStore cursors;  // the open cursors of paged SQL calls; locks itself
};

// The running server, as its start left it: sending on (or dropping) `shutdown` stops it, `done` comes
// once it has finished serving (or its task ended without saying so).
struct ServerHandle {
    async::SlotSender<> shutdown;
    std::shared_ptr<async::Slot<>> done;
    std::uint16_t port = 0;
};

struct McpState {
    std::shared_ptr<McpShared> shared = std::make_shared<McpShared>();
    std::mutex server_mutex;
    std::optional<ServerHandle> server;
    std::mutex last_error_mutex;
    std::optional<std::string> last_error;
    std::mutex turn_mutex;
    std::shared_ptr<async::Slot<>> last_turn;  // ends when the latest change of the settings is over
};

// One change of the server's settings (a switch, a port, a token, the launch start) in its turn: it
// waits for `earlier` (none when nothing came before it), and the next one waits until `over` is sent or
// dropped. So changes apply in the order they were asked for, each whole: a switch-off asked for while a
// restart waits for the old server comes after that restart.
struct SettingsTurn {
    std::shared_ptr<async::Slot<>> earlier;
    async::SlotSender<> over;
};
SettingsTurn take_settings_turn(McpState& state);

// The status the page reports for a connection; only "connected", byte for byte, lets assistants use it.
void report_connection_status(McpState& state, const std::string& connection_id, std::string status);
void set_connection_status(McpShared& shared, const std::string& connection_id, std::string status);

// The status the page last reported for a connection; "unknown" when it never did.
std::string reported_status(const McpShared& shared, const std::string& connection_id);

// Removes what the page reported for a connection (the connection tools, after a change or a delete).
void forget_connection_status(McpShared& shared, const std::string& connection_id);

// The connections whose last reported status is exactly "connected", copied out, in no promised order.
std::vector<std::string> confirmed_connection_ids(McpState& state);

// One connection's status as the page last reported it.
struct ReportedStatus {
    std::string connection_id;
    std::string status;

    static constexpr std::string_view json_name = "ReportedStatus";
    static constexpr auto json_fields() {
        return std::tuple{json::required("connectionId", &ReportedStatus::connection_id),
                          json::required("status", &ReportedStatus::status)};
    }
    bool operator==(const ReportedStatus&) const = default;
};

// Every status the page has reported, by connection id: what a page loaded afresh (after the last one's
// process died) takes back, so that it shows what assistants are let use. Never fails.
std::vector<ReportedStatus> reported_connection_statuses(McpState& state);

// Replaces the text of the last failed start (none clears it).
void set_last_error(McpState& state, std::optional<std::string> text);
std::optional<std::string> last_error(McpState& state);

}  // namespace qv::mcp
