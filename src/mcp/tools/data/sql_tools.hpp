// mcp/tools/data/sql_tools.hpp — `run_sql` and `fetch_rows`: one read-only statement on a Fusion pod that
// the person exposed for data, answered a page at a time. A first page that is full with more behind it
// opens a cursor; `fetch_rows` hands out the following pages of that cursor until the last.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "mcp/backend.hpp"
#include "mcp/tool_call.hpp"
#include "query/records.hpp"

namespace qv::mcp {

namespace text {
inline constexpr std::string_view kNotReadOnlyHint =
    "run_sql only runs SELECT statements; nothing else is possible through this server";
inline constexpr std::string_view kCursorHint =
    "cursors expire 15 minutes after their last use and when Quorvane restarts; run the query again";
}  // namespace text

// The statement the read-only check gave back, or its refusal as `not_read_only` with the check's text.
std::expected<std::string, ToolError> not_read_only_error(Result<std::string> checked);

// Runs one page (`fetch` rows: the page and one row to see whether more follow) and tells the window:
// a started event, then a finished event with the backend's row count or a failed one with its text.
// A failure is `query_failed` with the backend's text.
boost::asio::awaitable<std::expected<query::QueryResult, ToolError>> run_sql_with_activity(
    McpBackend& backend, std::string_view tool, const connections::Connection& connection, std::string statement,
    std::vector<query::QueryParam> binds, std::uint64_t offset, std::uint32_t fetch);

boost::asio::awaitable<ToolOutcome> run_sql_tool(const ToolContext& context, const boost::json::object& arguments);
boost::asio::awaitable<ToolOutcome> fetch_rows_tool(const ToolContext& context, const boost::json::object& arguments);

}  // namespace qv::mcp
