// mcp/router.hpp — the server's six routes, in order, and what stands in front of them: the Host check,
// the route and method match (404 and 405 with empty bodies; a GET route also takes HEAD), the decoding
// of a path segment and of the `token` query. No cross-origin headers, no compression, no request log.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string_view>

#include "mcp/http_types.hpp"
#include "mcp/router_state.hpp"

namespace qv::mcp {

enum class RouteId { Describe, OpenApi, Mcp, McpToken, ApiTools, ApiCall };

struct RouteMatch {
    RouteId id;
    std::string_view segment;  // of "/mcp/{token}" and "/api/{tool}", still percent-encoded
};

// The route of a path ("/mcp/" with an empty segment is none).
std::optional<RouteMatch> match_route(std::string_view path);

// The whole answer to one request whose body has been read within the limit.
boost::asio::awaitable<McpAnswer> route_mcp_request(const McpRouterState& state, McpRequest request);

}  // namespace qv::mcp
