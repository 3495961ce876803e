// The one entry of every tool call, from tools/call and from POST /api/{tool}.
#include <array>

#include "core/json/errors.hpp"
#include "core/log/log.hpp"
#include "mcp/tool_call.hpp"
#include "mcp/tools/activity.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/registry.hpp"
#include "mcp/tools/routes.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

using RouteTable = std::span<const ToolRoute> (*)();
// The groups in the order they are looked at; a name is in at most one of them.
constexpr std::array<RouteTable, 5> kRouteTables = {atp_tool_routes, rest_tool_routes, data_tool_routes,
                                                    catalog_tool_routes, connection_tool_routes};

ToolError unknown_tool(std::string_view name) {
    std::string available;
    for (const auto& tool : tool_registry()) {
        if (!available.empty()) available += ", ";
        available += tool.name;
    }
    return ToolError{"unknown_tool", "no tool named " + json::debug_quoted(name), "available: " + available};
}

ToolBody find_body(std::string_view name) {
    for (const auto table : kRouteTables)
        for (const auto& route : table())
            if (route.name == name) return route.body;
    return nullptr;
}

boost::asio::awaitable<ToolOutcome> run_tool(const ToolContext& context, const std::string& name,
                                             const js::object& arguments) {
    auto bip_answer = co_await run_bip_tool(context, name, arguments);
    if (bip_answer) co_return std::move(*bip_answer);
    auto oic_answer = co_await call_oic_tool(context, name, arguments);
    if (oic_answer) co_return std::move(*oic_answer);
    if (const ToolBody body = find_body(name)) co_return co_await body(context, arguments);
    co_return std::unexpected(unknown_tool(name));
}

}  // namespace

boost::asio::awaitable<ToolOutcome> dispatch_tool_call(const ToolContext& context, std::string name,
                                                       js::value arguments) {
    const ToolDefinition* tool = find_tool(name);
    js::object object;
    if (auto* given = arguments.if_object())
        object = std::move(*given);
    else if (!arguments.is_null())
        co_return std::unexpected(invalid_arguments_error("arguments must be a JSON object"));
    if (tool)
        if (auto checked = check_tool_arguments(*tool, object); !checked) co_return std::unexpected(checked.error());

    try {
        co_return co_await run_tool(context, name, object);
    } catch (const CallAbandoned&) {
        throw;  // the client is gone: nothing to answer, nothing to report
    } catch (...) {
    }
    // A cancellation that comes between two of the tool's waits makes the next wait throw: the client is gone
    // and the call was abandoned, not broken.
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != boost::asio::cancellation_type::none) throw CallAbandoned{};
    // The tool's name only: its arguments can hold passwords.
    log::line("mcp", "tool {} stopped on an unexpected error", json::debug_quoted(name));
    co_return std::unexpected(
        ToolError{"internal", "the tool " + name + " stopped on an unexpected error", std::nullopt});
}

}  // namespace qv::mcp
