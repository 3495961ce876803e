// mcp/tools/connections/connection_tools.hpp — the four tools through which assistants see and prepare
// connections. Nothing they save is usable at once: a created or changed connection stays unconfirmed
// until the person confirms it in the window, and a change turns its REST write switches off. A change
// never carries the stored password to another server, kind or sign-in method, and never switches
// certificate checks off.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>

#include "mcp/tool_call.hpp"

namespace qv::mcp {

// {"connections": [the entry of every exposed connection, in store order], "note"}.
boost::asio::awaitable<ToolOutcome> list_connections_tool(const ToolContext& context,
                                                          const boost::json::object& arguments);
boost::asio::awaitable<ToolOutcome> create_connection_tool(const ToolContext& context,
                                                           const boost::json::object& arguments);
boost::asio::awaitable<ToolOutcome> update_connection_tool(const ToolContext& context,
                                                           const boost::json::object& arguments);
// {"deleted": the nickname, "note"}; the connection's status and cursors go with it.
boost::asio::awaitable<ToolOutcome> delete_connection_tool(const ToolContext& context,
                                                           const boost::json::object& arguments);

}  // namespace qv::mcp
