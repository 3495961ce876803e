// mcp/tools/rest/answer.hpp — one Fusion REST request of a tool, reported to the window as activity, and
// its answer as an assistant gets it inline: status, content type, size and the body (parsed where it is
// one JSON document, else text), cut at 256 KiB.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <expected>
#include <string_view>

#include "connections/records.hpp"
#include "mcp/backend.hpp"
#include "mcp/tool_call.hpp"
#include "query/rest_records.hpp"

namespace qv::mcp {

inline constexpr std::size_t kRestInlineLimit = 262144;

namespace text {
inline constexpr std::string_view kRestTruncatedHint = "narrow the request with `limit`, `fields` and `onlyData: true`";
}

// Sends the request with a started event ("sql": "METHOD path") and a finished or failed one; a failure is
// `rest_failed` with the client's text.
boost::asio::awaitable<std::expected<query::FusionRestResponse, ToolError>> rest_call_with_activity(
    McpBackend& backend, std::string_view tool, const connections::Connection& connection,
    query::FusionRestRequest request);

boost::json::object rest_answer(std::string_view nickname, std::string_view path,
                                const query::FusionRestResponse& response, std::uint64_t duration_ms);

}  // namespace qv::mcp
