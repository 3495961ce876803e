/*
 * Reports to the window, through the backend, what tools are doing. An ActivityCall sends its
 * started event while being constructed; finished, failed and answered then share the closed_
 * flag, so the first of them wins and later calls do nothing. closing() builds the members those
 * three have in common, and each adds its own. Connection changes go out separately, with no id or
 * duration.
 */
#include "mcp/tools/activity.hpp"

#include "core/clock.hpp"
#include "core/uuid/uuid.hpp"

namespace qv::mcp {

std::uint64_t activity_at() {
    return clock::unix_millis();
}

// The backend is held by reference and must outlive this object. The id, tool and connection are
// kept for the closing event to repeat, while `what` is moved into the started event and not
// stored.
ActivityCall::ActivityCall(McpBackend& backend, std::string tool, std::string connection, std::string what)
    : backend_(backend), id_(uuid::simple(uuid::new_v4())), tool_(std::move(tool)), connection_(std::move(connection)) {
    boost::json::object started;
    started["at"] = activity_at();
    started["connection"] = connection_;
    started["id"] = id_;
    started["phase"] = "started";
    started["sql"] = std::move(what);
    started["tool"] = tool_;
    backend_.emit_mcp_activity(std::move(started));
    // Timed from just after the started event is out to the moment the result is in hand.
    started_ = std::chrono::steady_clock::now();
}

boost::json::object ActivityCall::closing(std::string_view phase) const {
    // The steady clock keeps a change of the system time out of the duration; the cast below drops
    // fractions, so 12.9 ms is reported as 12.
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    boost::json::object event;
    event["at"] = activity_at();
    event["connection"] = connection_;
    event["durationMs"] =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    event["id"] = id_;
    event["phase"] = phase;
    event["tool"] = tool_;
    return event;
}

void ActivityCall::finished(std::optional<std::uint64_t> rows) {
    if (closed_) return;
    // Set before the event is built and sent, so an exception from either step still leaves the
    // call closed.
    closed_ = true;
    boost::json::object event = closing("finished");
    if (rows) event["rows"] = *rows;
    backend_.emit_mcp_activity(std::move(event));
}

void ActivityCall::failed(std::string_view error) {
    if (closed_) return;
    closed_ = true;
    boost::json::object event = closing("failed");
    event["error"] = error;
    backend_.emit_mcp_activity(std::move(event));
}

void ActivityCall::answered(std::uint64_t rows, std::optional<std::string_view> error) {
    if (closed_) return;
    closed_ = true;
    boost::json::object event = closing(error ? "failed" : "finished");
    // The error member is written in both cases, null on success, whereas finished() leaves it
    // out.
    if (error)
        event["error"] = *error;
    else
        event["error"] = nullptr;
    event["rows"] = rows;
    backend_.emit_mcp_activity(std::move(event));
}

void emit_connection_change(McpBackend& backend, ConnectionChange change, std::string_view nickname) {
    std::string_view kind = "connection_created";
    if (change == ConnectionChange::Updated) kind = "connection_updated";
    if (change == ConnectionChange::Deleted) kind = "connection_deleted";
    boost::json::object event;
    event["at"] = activity_at();
    event["connection"] = nickname;
    event["kind"] = kind;
    backend.emit_mcp_activity(std::move(event));
}

}  // namespace qv::mcp
