#include "mcp/router.hpp"

#include "core/http/encoding.hpp"
#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"
#include "mcp/access.hpp"
#include "mcp/documents.hpp"
#include "mcp/endpoint.hpp"
#include "mcp/listings.hpp"
#include "mcp/rpc_envelope.hpp"

namespace qv::mcp {

namespace {

constexpr std::string_view kMcpPrefix = "/mcp/";
constexpr std::string_view kApiPrefix = "/api/";

// The segment after `prefix` when it is the path's last one and not empty.
std::optional<std::string_view> last_segment(std::string_view path, std::string_view prefix) {
    if (!path.starts_with(prefix)) return std::nullopt;
    const std::string_view segment = path.substr(prefix.size());
    if (segment.empty() || segment.find('/') != std::string_view::npos) return std::nullopt;
    return segment;
}

enum class Methods { Get, Post, Any };

Methods methods_of(RouteId id) {
    switch (id) {
        case RouteId::Describe:
        case RouteId::OpenApi:
        case RouteId::ApiTools:
            return Methods::Get;
        case RouteId::ApiCall:
            return Methods::Post;
        case RouteId::Mcp:
        case RouteId::McpToken:
            break;
    }
    return Methods::Any;
}

bool takes(Methods methods, std::string_view method) {
    switch (methods) {
        case Methods::Get:
            return method == "GET" || method == "HEAD";
        case Methods::Post:
            return method == "POST";
        case Methods::Any:
            break;
    }
    return true;
}

// The OpenAPI document depends on nothing but the registry: written once.
const std::string& openapi_json() {
    static const std::string written = json::sorted_json(openapi_document());
    return written;
}

bool is_mcp_route(const std::optional<RouteMatch>& route) {
    return route && (route->id == RouteId::Mcp || route->id == RouteId::McpToken);
}

McpAnswer tool_refusal(const ToolError& error) {
    return json_answer(tool_http_status(error), json::sorted_json(tool_error_object(error)));
}

// POST /api/{tool}: the body is the arguments (empty: none); the answer or the refusal with its status.
boost::asio::awaitable<McpAnswer> call_tool_over_rest(const McpRouterState& state, std::string tool,
                                                      std::string_view body) {
    boost::json::value arguments = nullptr;
    if (!body.empty()) {
        auto parsed = read_json_body(body);
        if (!parsed)
            co_return tool_refusal(with_hint(invalid_arguments_error("body is not JSON: " + parsed.error()),
                                             "send the tool's arguments as a JSON object"));
        arguments = std::move(*parsed);
    }
    ToolOutcome outcome = co_await state.dispatch_tool(state, std::move(tool), std::move(arguments));
    if (!outcome) co_return tool_refusal(outcome.error());
    co_return json_answer(200, tool_answer_json(std::move(*outcome)));
}

}  // namespace

std::optional<RouteMatch> match_route(std::string_view path) {
    if (path == "/") return RouteMatch{RouteId::Describe, {}};
    if (path == "/openapi.json") return RouteMatch{RouteId::OpenApi, {}};
    if (path == "/mcp") return RouteMatch{RouteId::Mcp, {}};
    if (auto token = last_segment(path, kMcpPrefix)) return RouteMatch{RouteId::McpToken, *token};
    if (path == "/api/tools") return RouteMatch{RouteId::ApiTools, {}};
    if (auto tool = last_segment(path, kApiPrefix)) return RouteMatch{RouteId::ApiCall, *tool};
    return std::nullopt;
}

boost::asio::awaitable<McpAnswer> route_mcp_request(const McpRouterState& state, McpRequest request) {
    const std::optional<RouteMatch> route = match_route(request.path);
    if (!host_is_local(request.headers, state.port)) {
        if (is_mcp_route(route)) co_return rpc_refusal(403, rpc_code::kInvalidRequest, text::kHostNotAllowed);
        co_return empty_answer(403);
    }
    if (!route) co_return empty_answer(404);
    if (!takes(methods_of(route->id), request.method)) co_return empty_answer(405);

    std::optional<std::string> segment;
    if (route->id == RouteId::McpToken || route->id == RouteId::ApiCall) {
        segment = http::percent_decode(route->segment, false);
        if (!segment || !unicode::is_valid_utf8(*segment))
            co_return text_answer(400, "bad path: the segment is not UTF-8 once decoded");
    }
    if (route->id == RouteId::Describe)
        co_return json_answer(200, json::sorted_json(describe_server_document(*state.backend)));
    if (route->id == RouteId::OpenApi) co_return json_answer(200, openapi_json());

    auto query = parse_token_query(request.query);
    if (!query) co_return text_answer(400, std::move(query.error()));

    switch (route->id) {
        case RouteId::Mcp:
            co_return co_await handle_mcp_request(state, request, std::nullopt, std::move(*query));
        case RouteId::McpToken:
            co_return co_await handle_mcp_request(state, request, std::move(segment), std::move(*query));
        default:
            break;
    }
    if (auto allowed = check_bearer_token(state, request.headers, std::nullopt, query->token); !allowed)
        co_return std::move(allowed.error());
    if (route->id == RouteId::ApiTools)
        co_return json_answer(200, json::sorted_json(boost::json::object{{"tools", tool_list()}}));
    co_return co_await call_tool_over_rest(state, std::move(*segment), request.body);
}

}  // namespace qv::mcp
