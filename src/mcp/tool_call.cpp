#include "mcp/tool_call.hpp"

#include "mcp/router_state.hpp"

namespace qv::mcp {

boost::json::object tool_error_object(const ToolError& error) {
    boost::json::object object;
    object["error"] = error.code;
    if (error.hint) object["hint"] = *error.hint;
    object["message"] = error.message;
    return object;
}

boost::asio::awaitable<ToolOutcome> dispatch_tool_call(const McpRouterState&, std::string name, boost::json::value) {
    // No tool runs on this server yet.
    co_return std::unexpected(ToolError{"internal", "the tool " + name + " cannot run on this server yet", {}});
}

}  // namespace qv::mcp
