// mcp/rpc_methods.hpp — the JSON-RPC methods of the MCP endpoint: the liveness probe, the listings, the
// discovery answer and the tool call. `initialize` is the endpoint's own and no method here.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mcp/router_state.hpp"
#include "mcp/rpc_envelope.hpp"

namespace qv::mcp {

struct RpcError {
    std::int64_t code = 0;
    std::string message;
    std::optional<boost::json::value> data;
};
struct MethodNotFound {};

using RpcOutcome = std::variant<boost::json::value, WrittenResult, RpcError, MethodNotFound>;

// Listings and discovery may be kept by a client for an hour, for itself only.
inline constexpr std::int64_t kListingTtlMs = 3'600'000;

boost::asio::awaitable<RpcOutcome> dispatch_rpc_method(const McpRouterState& state, std::string_view method,
                                                       boost::json::value params);

// A tool's answer or refusal as the result of tools/call: the answer once as the text content and once as
// `structuredContent`, both from one written text.
WrittenResult tool_call_result(ToolOutcome outcome);

}  // namespace qv::mcp
