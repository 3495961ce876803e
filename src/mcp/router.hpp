// mcp/router.hpp — the server's six routes, in order, and what stands in front of them, all judged from
// the request's head: the Host check, the route and method match (404 and 405 with empty bodies; a GET
// route also takes HEAD), the decoding of a path segment and of the `token` query, the Origin and token
// guards. No cross-origin headers, no compression, no request log.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <expected>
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

// What the server does with the body that follows a request's head.
enum class BodyUse {
    Read,  // the route takes a body and the caller passed every check
    Skip,  // the route takes none: the request is answered without it
};

// A head that passed its route's checks: what to do with the body, and whether the caller showed the
// token (every route but "/" and "/openapi.json" asks for it).
struct HeadVerdict {
    BodyUse body;
    bool shows_token;
};

// Judged from the head alone (method, path, query and headers; the body is not looked at): the refusal
// that the whole route would give for the Host, the path, the method, the path segment, the query, the
// Origin or the token, or the verdict. The server asks before it reads a body, so no caller without the
// token gets one read.
std::expected<HeadVerdict, McpAnswer> judge_request_head(const McpRouterState& state, const McpRequest& head);

// The whole answer to one request whose body has been read within the limit (or skipped).
boost::asio::awaitable<McpAnswer> route_mcp_request(const McpRouterState& state, McpRequest request);

}  // namespace qv::mcp
