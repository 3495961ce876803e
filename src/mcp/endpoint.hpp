// mcp/endpoint.hpp — the MCP transport behind "/mcp" and "/mcp/{token}": JSON-RPC 2.0 messages in the
// body of a POST, every answer in the body of the same HTTP response; no event stream.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/access.hpp"
#include "mcp/http_types.hpp"
#include "mcp/router_state.hpp"

namespace qv::mcp {

namespace text {
inline constexpr std::string_view kNoStream =
    "this server has no server-to-client stream; POST JSON-RPC requests to this URL";
}  // namespace text

// The Origin, then the token: the refusal of a caller that may not use the endpoint, or none. It needs
// the request's head only, so the server asks it before reading a body.
std::optional<McpAnswer> refuse_mcp_caller(const McpRouterState& state, const Headers& headers,
                                           std::optional<std::string_view> path_token,
                                           std::optional<std::string_view> query_token);

// The answer by method to a caller that passed `refuse_mcp_caller`; never fails: every problem is one of
// its answers.
boost::asio::awaitable<McpAnswer> answer_mcp_request(const McpRouterState& state, const McpRequest& request);

// Both of the above, in that order.
boost::asio::awaitable<McpAnswer> handle_mcp_request(const McpRouterState& state, const McpRequest& request,
                                                     std::optional<std::string> path_token, TokenQuery query);

// A JSON-RPC error envelope with id null, as the answer of a refused request.
McpAnswer rpc_refusal(unsigned status, std::int64_t code, std::string_view message);

}  // namespace qv::mcp
