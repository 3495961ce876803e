// mcp/tools/rest/rest_tools.hpp — the bodies of the Fusion REST tools: the read, the four writes (each
// only with its method switched on for the connection) and the setup-data export.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>

#include "mcp/tool_call.hpp"
#include "mcp/tools/rest/arguments.hpp"
#include "mcp/tools/rest/setup_export.hpp"

namespace qv::mcp {

boost::asio::awaitable<ToolOutcome> rest_get_tool(const ToolContext& context, const boost::json::object& arguments);
boost::asio::awaitable<ToolOutcome> rest_write_tool(const ToolContext& context, const boost::json::object& arguments,
                                                    RestWriteTool write);
// `clock` is the export's time; tests give their own.
boost::asio::awaitable<ToolOutcome> fusion_setup_export_tool(const ToolContext& context,
                                                             const boost::json::object& arguments,
                                                             ExportClock clock = steady_export_clock());

}  // namespace qv::mcp
