// mcp/tools/atp/atp_tools.hpp — the bodies of the Autonomous Database tools and what they share.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {

// `connection` read and passed through the gate with the role "atp" (a connection of another kind is
// refused there).
ToolResult<connections::Connection> atp_connection(const ToolContext& context, const boost::json::object& arguments);

// `owner` when it is a string that is not blank, else the connection's schema; checked as an Oracle name.
ToolResult<std::string> atp_owner_arg(const boost::json::object& arguments, const connections::Connection& connection);

// The source type trimmed and upper-cased when it is one of the seven that keep PL/SQL source.
ToolResult<std::string> source_type_arg(std::string_view text);

boost::asio::awaitable<ToolOutcome> atp_run_sql_tool(const ToolContext& context, const boost::json::object& arguments);
boost::asio::awaitable<ToolOutcome> atp_search_tables_tool(const ToolContext& context,
                                                           const boost::json::object& arguments);
boost::asio::awaitable<ToolOutcome> atp_describe_table_tool(const ToolContext& context,
                                                            const boost::json::object& arguments);
boost::asio::awaitable<ToolOutcome> atp_get_source_tool(const ToolContext& context,
                                                        const boost::json::object& arguments);

}  // namespace qv::mcp
