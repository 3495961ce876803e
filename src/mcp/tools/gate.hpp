// mcp/tools/gate.hpp — the gates a tool passes before it touches a store or a remote service: the
// connection by name (or id), role, kind and the window's "connected" status; and, for the catalog
// tools, a loaded data dictionary.
#pragma once
#include <boost/json/object.hpp>
#include <string_view>

#include "connections/records.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {

// The exposed connection (at least one role switch on) whose nickname equals `name` ignoring ASCII
// case, or whose id equals it exactly, the first in store order; `name` is compared as sent. Then the
// role's switch ("data", "bip", "rest", "oic", "atp"), the kind the role needs ("oic" and "atp" need a
// connection of that kind), and the status the window last reported, which must be exactly
// "connected". Reads the store on every call. Refusals: store_error, unknown_connection,
// role_not_enabled, not_confirmed, in that order. A role refused on a connection whose kind can never
// carry it is hinted with the tools that connection does answer, not with switching the role on.
// `IdOnly` matches the id alone: a cursor's connection, which a nickname equal to its id must not take over.
enum class ConnectionMatch { NameOrId, IdOnly };
ToolResult<connections::Connection> resolve_tool_connection(const ToolContext& context, std::string_view name,
                                                            std::string_view role,
                                                            ConnectionMatch match = ConnectionMatch::NameOrId);

// The summary of the connection's loaded catalog: {"connection", "host", "instance", "loaded_at",
// "table_count"}; no_metadata when none is loaded, store_error when it cannot be read.
ToolResult<boost::json::object> require_catalog(const ToolContext& context, const connections::Connection& connection);

}  // namespace qv::mcp
