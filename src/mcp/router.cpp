/*
 * Decides from a request's head which route it takes and whether it may go on, then produces the
 * answer. judge_head does the judging for both entry points: judge_request_head reduces its result
 * to a verdict that can be had before the body is read, and route_mcp_request runs the same checks
 * again before it acts on the route. A refusal travels as the error side of std::expected and is
 * already a complete answer, so neither entry point words one itself. REST tool calls are finished
 * here through state.dispatch_tool, while MCP requests are handed on whole.
 */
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

// The trailing slash keeps "/mcp" itself from matching the prefix; match_route compares that path
// on its own.
constexpr std::string_view kMcpPrefix = "/mcp/";
constexpr std::string_view kApiPrefix = "/api/";

// The segment after `prefix` when it is the path's last one and not empty.
std::optional<std::string_view> last_segment(std::string_view path, std::string_view prefix) {
    if (!path.starts_with(prefix)) return std::nullopt;
    const std::string_view segment = path.substr(prefix.size());
    // The path is still encoded here, so "/api/a/b" is no match while "/api/a%2Fb" is one, with
    // "a%2Fb" as its segment.
    if (segment.empty() || segment.find('/') != std::string_view::npos) return std::nullopt;
    return segment;
}

enum class Methods { Get, Post, Any };

// The MCP routes end up at Any, so judge_head gives no 405 for them and answer_mcp_request sees
// whatever method came.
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
    // A function-local static is initialised on the first call, once even when several threads
    // arrive together, and the returned reference stays valid for later calls.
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
    // An empty body leaves null here, not an empty object: the same value a tools/call without
    // arguments passes on.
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

// A request that passed every check of its route: the route, its decoded segment, whether it reads a body.
struct Admitted {
    RouteId id;
    std::optional<std::string> segment;
    bool takes_body = false;
};

// The checks in the order of the answers they give, each refusal the one the route has always given.
std::expected<Admitted, McpAnswer> judge_head(const McpRouterState& state, const McpRequest& head) {
    // Matched before the Host check but acted on after it, because a wrong Host needs the route to
    // choose its form of 403: JSON-RPC for the MCP routes, empty for the rest. An unknown path
    // under a wrong Host therefore gets 403, not 404.
    const std::optional<RouteMatch> route = match_route(head.path);
    if (!host_is_local(head.headers, state.port)) {
        if (is_mcp_route(route))
            return std::unexpected(rpc_refusal(403, rpc_code::kInvalidRequest, text::kHostNotAllowed));
        return std::unexpected(empty_answer(403));
    }
    if (!route) return std::unexpected(empty_answer(404));
    if (!takes(methods_of(route->id), head.method)) return std::unexpected(empty_answer(405));

    Admitted admitted{route->id, std::nullopt, false};
    if (route->id == RouteId::McpToken || route->id == RouteId::ApiCall) {
        // Decoding comes after matching, so an encoded slash ends up inside the segment and cannot
        // change the route. A segment that decodes to ill-formed UTF-8, such as the single byte of
        // "%FF", is refused before a token is looked at.
        admitted.segment = http::percent_decode(route->segment, false);
        if (!admitted.segment || !unicode::is_valid_utf8(*admitted.segment))
            return std::unexpected(text_answer(400, "bad path: the segment is not UTF-8 once decoded"));
    }
    // The open routes leave before the query is parsed, so a malformed query does not stop them;
    // takes_body stays false.
    if (route->id == RouteId::Describe || route->id == RouteId::OpenApi) return admitted;

    auto query = parse_token_query(head.query);
    if (!query) return std::unexpected(text_answer(400, std::move(query.error())));
    if (is_mcp_route(route)) {
        // A view into admitted.segment, so admitted must not be moved or changed while the guard
        // uses it.
        const std::optional<std::string_view> path_token =
            admitted.segment ? std::optional<std::string_view>(*admitted.segment) : std::nullopt;
        // The two guards report in opposite senses: refuse_mcp_caller holds a value when it
        // refuses, check_bearer_token when it allows.
        if (auto refusal = refuse_mcp_caller(state, head.headers, path_token, query->token))
            return std::unexpected(std::move(*refusal));
    } else if (auto allowed = check_bearer_token(state, head.headers, std::nullopt, query->token); !allowed) {
        return std::unexpected(std::move(allowed.error()));
    }
    // The HTTP method plays no part in this, so a GET to "/mcp" also counts as taking a body.
    admitted.takes_body = route->id != RouteId::ApiTools;
    return admitted;
}

}  // namespace

std::optional<RouteMatch> match_route(std::string_view path) {
    if (path == "/") return RouteMatch{RouteId::Describe, {}};
    if (path == "/openapi.json") return RouteMatch{RouteId::OpenApi, {}};
    if (path == "/mcp") return RouteMatch{RouteId::Mcp, {}};
    if (auto token = last_segment(path, kMcpPrefix)) return RouteMatch{RouteId::McpToken, *token};
    // Must come before the prefix test below, which would otherwise take this path as a call to a
    // tool named "tools".
    if (path == "/api/tools") return RouteMatch{RouteId::ApiTools, {}};
    if (auto tool = last_segment(path, kApiPrefix)) return RouteMatch{RouteId::ApiCall, *tool};
    return std::nullopt;
}

std::expected<HeadVerdict, McpAnswer> judge_request_head(const McpRouterState& state, const McpRequest& head) {
    auto judged = judge_head(state, head);
    if (!judged) return std::unexpected(std::move(judged.error()));
    // judge_head returns these two before its token guards; success on another route means the
    // guard there accepted the caller.
    const bool open_route = judged->id == RouteId::Describe || judged->id == RouteId::OpenApi;
    return HeadVerdict{judged->takes_body ? BodyUse::Read : BodyUse::Skip, !open_route};
}

// The request is taken by value, so it lives in the coroutine frame while the handlers below refer
// to it. The state is only a reference and must outlive the awaitable.
boost::asio::awaitable<McpAnswer> route_mcp_request(const McpRouterState& state, McpRequest request) {
    auto judged = judge_head(state, request);
    if (!judged) co_return std::move(judged.error());
    switch (judged->id) {
        case RouteId::Describe:
            co_return json_answer(200, json::sorted_json(describe_server_document(*state.backend)));
        case RouteId::OpenApi:
            co_return json_answer(200, openapi_json());
        case RouteId::Mcp:
        case RouteId::McpToken:
            co_return co_await answer_mcp_request(state, request);
        case RouteId::ApiTools:
            co_return json_answer(200, json::sorted_json(boost::json::object{{"tools", tool_list()}}));
        case RouteId::ApiCall:
            // Leaves the switch for the call below. The segment is set there, since judge_head has
            // either decoded it for this route or refused.
            break;
    }
    co_return co_await call_tool_over_rest(state, std::move(*judged->segment), request.body);
}

}  // namespace qv::mcp
