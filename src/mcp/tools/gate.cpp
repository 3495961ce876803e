#include "mcp/tools/gate.hpp"

#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/connections/connection_rules.hpp"

namespace qv::mcp {

namespace {

using connections::Connection;

ToolError unknown_connection(std::string_view name, const std::vector<const Connection*>& exposed) {
    std::string names;
    for (const auto* connection : exposed) {
        if (!names.empty()) names += ", ";
        names += connection->nickname;
    }
    return ToolError{"unknown_connection", "no connection named " + std::string(name) + " is exposed",
                     "call list_connections; exposed: " + names};
}

}  // namespace

ToolResult<Connection> resolve_tool_connection(const ToolContext& context, std::string_view name, std::string_view role,
                                               ConnectionMatch by) {
    auto stored = context.backend->load_connections();
    if (!stored) return std::unexpected(ToolError{"store_error", stored.error(), std::nullopt});

    std::vector<const Connection*> exposed;
    exposed.reserve((*stored)->size());
    for (const auto& connection : **stored)
        if (is_exposed(connection)) exposed.push_back(&connection);
    const Connection* match = nullptr;
    for (const auto* connection : exposed) {
        if ((by == ConnectionMatch::NameOrId && same_connection_name(connection->nickname, name)) ||
            connection->id == name) {
            match = connection;
            break;
        }
    }
    if (!match) return std::unexpected(unknown_connection(name, exposed));

    const ConnectionRole* role_switch = find_role(role);
    if (!role_switch || !(match->*role_switch->stored))
        return std::unexpected(ToolError{"role_not_enabled",
                                         "connection " + match->nickname + " is not exposed for " + std::string(role),
                                         "the user can switch the role on in Quorvane, Connections, Edit"});
    if (role_switch->call_needs_kind && match->kind != role_switch->kind)
        return std::unexpected(ToolError{"role_not_enabled",
                                         "connection " + match->nickname + " is of kind " + match->kind + "; " +
                                             std::string(role) + " tools need kind " + std::string(role),
                                         std::nullopt});

    const std::string status = reported_status(*context.shared, match->id);
    if (status != "connected")
        return std::unexpected(ToolError{
            "not_confirmed",
            "connection " + match->nickname + " has status " + status + "; only `connected` connections accept calls",
            "the user must confirm it in the Quorvane window (click it, or log in for SSO); it cannot be confirmed "
            "from here"});
    return *match;
}

ToolResult<boost::json::object> require_catalog(const ToolContext& context, const Connection& connection) {
    auto status = context.backend->catalog_info(connection);
    if (!status) return std::unexpected(ToolError{"store_error", status.error(), std::nullopt});
    if (!*status || !(*status)->source)
        return std::unexpected(ToolError{
            "no_metadata", "no data dictionary is loaded for connection " + connection.nickname,
            "the user loads it from Connections, Edit, Load metadata on that connection; until then write SQL from "
            "known table names"});
    const auto& source = *(*status)->source;
    boost::json::object facts;
    facts["connection"] = source.nickname;
    facts["host"] = source.host;
    facts["instance"] = (*status)->key ? boost::json::value(*(*status)->key) : boost::json::value(nullptr);
    facts["loaded_at"] = source.loaded_at;
    facts["table_count"] = (*status)->table_count;
    return facts;
}

}  // namespace qv::mcp
