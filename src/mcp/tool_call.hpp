// mcp/tool_call.hpp — one call of a tool: its answer, or the refusal that stands for every problem of the
// call (an error code, a message and, where there is one, what to do about it).
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace qv::mcp {

struct McpRouterState;

struct ToolError {
    std::string code;
    std::string message;
    std::optional<std::string> hint;
};

// {"error": code, "hint"?: hint, "message": message}
boost::json::object tool_error_object(const ToolError& error);

using ToolOutcome = std::expected<boost::json::value, ToolError>;

// Runs the named tool with its arguments on a running server's state.
using ToolDispatch =
    std::function<boost::asio::awaitable<ToolOutcome>(const McpRouterState&, std::string name, boost::json::value)>;

boost::asio::awaitable<ToolOutcome> dispatch_tool_call(const McpRouterState& state, std::string name,
                                                       boost::json::value arguments);

}  // namespace qv::mcp
