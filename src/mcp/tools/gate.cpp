/*
 * Decides whether a tool call may use a connection, and words the refusal when it may not.
 * resolve_tool_connection narrows the stored connections to the exposed ones, picks one, then
 * tests role, kind and status in turn, stopping at the first failure. Refusals carry a hint the
 * caller can act on, built from the same role tables that say which tools a role opens.
 * require_catalog is a separate step that takes a connection already resolved.
 */
#include "mcp/tools/gate.hpp"

#include <algorithm>

#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/connections/connection_rules.hpp"
#include "mcp/tools/registry.hpp"

namespace qv::mcp {

namespace {

using connections::Connection;

// Lists exposed connections only, so a stored but unexposed one gets the same answer as a name
// that does not exist. With none exposed the hint ends after "exposed: ".
ToolError unknown_connection(std::string_view name, const std::vector<const Connection*>& exposed) {
    std::string names;
    for (const auto* connection : exposed) {
        if (!names.empty()) names += ", ";
        names += connection->nickname;
    }
    return ToolError{"unknown_connection", "no connection named " + std::string(name) + " is exposed",
                     "call list_connections; exposed: " + names};
}

constexpr std::string_view kSwitchRoleHint = "the user can switch the role on in Quorvane, Connections, Edit";

// The tools each role opens, in the roles' order: the data role by name, the others by their family's prefix.
struct RoleTools {
    std::string_view role;
    std::string_view prefix;  // "" for the data role
};
// Each role must be one find_role knows, because own_tools_hint dereferences its answer directly.
constexpr RoleTools kRoleTools[] = {
    {"data", ""}, {"bip", "bip_"}, {"rest", "fusion_"}, {"oic", "oic_"}, {"atp", "atp_"}};
constexpr std::string_view kDataTools[] = {"run_sql", "fetch_rows", "search_tables", "describe_table"};

struct KindName {
    std::string_view kind;
    std::string_view said;
};
constexpr KindName kKindNames[] = {{connections::value::kFusion, "a Fusion connection"},
                                   {connections::value::kOic, "an Integration Cloud connection"},
                                   {connections::value::kAtp, "an Autonomous Database connection"}};

// The empty prefix has to be handled first: every name starts with "", so the data role would
// otherwise open every tool.
bool opens(const RoleTools& role, std::string_view tool) {
    if (role.prefix.empty()) return std::ranges::find(kDataTools, tool) != std::end(kDataTools);
    return tool.starts_with(role.prefix);
}

// For a call through a role the connection's kind can never carry: the tools that do work on it (those of
// the roles of its kind that are switched on; of all the roles of its kind when none is), in registry order.
std::string own_tools_hint(const Connection& connection) {
    std::vector<const RoleTools*> roles;
    // The second round runs only when the first finds nothing. With two roles of the connection's
    // kind and one switched on, only that one's tools are named; with both off, the tools of both
    // are.
    for (const bool switched_on_only : {true, false}) {
        for (const auto& tools : kRoleTools) {
            const ConnectionRole* role = find_role(tools.role);
            if (role->kind == connection.kind && (!switched_on_only || connection.*role->stored))
                roles.push_back(&tools);
        }
        if (!roles.empty()) break;
    }
    std::string names;
    for (const auto& tool : tool_registry()) {
        // A tool that no role opens, such as list_connections, is left out here.
        if (std::ranges::none_of(roles, [&](const RoleTools* role) { return opens(*role, tool.name); })) continue;
        names += names.empty() ? "" : ", ";
        names += tool.name;
    }
    const auto* kind = std::ranges::find(kKindNames, connection.kind, &KindName::kind);
    const std::string said =
        kind != std::end(kKindNames) ? std::string(kind->said) : "a connection of kind " + connection.kind;
    return connection.nickname + " is " + said + "; use its own tools: " + names;
}

}  // namespace

ToolResult<Connection> resolve_tool_connection(const ToolContext& context, std::string_view name, std::string_view role,
                                               ConnectionMatch by) {
    auto stored = context.backend->load_connections();
    if (!stored) return std::unexpected(ToolError{"store_error", stored.error(), std::nullopt});

    // These pointers lead into the list `stored` holds, so they are good only while it lives.
    std::vector<const Connection*> exposed;
    exposed.reserve((*stored)->size());
    for (const auto& connection : **stored)
        if (is_exposed(connection)) exposed.push_back(&connection);
    const Connection* match = nullptr;
    for (const auto* connection : exposed) {
        // Both tests run on one connection before the next is looked at, so an earlier nickname
        // can win over a later id; IdOnly rules that out.
        if ((by == ConnectionMatch::NameOrId && same_connection_name(connection->nickname, name)) ||
            connection->id == name) {
            match = connection;
            break;
        }
    }
    if (!match) return std::unexpected(unknown_connection(name, exposed));

    // A role the connection's kind cannot carry is one nobody can switch on: the hint names what does work.
    const ConnectionRole* role_switch = find_role(role);
    // False for an unknown role, which the next test then refuses with the plain hint.
    const bool other_kind = role_switch && match->kind != role_switch->kind;
    if (!role_switch || !(match->*role_switch->stored))
        return std::unexpected(ToolError{"role_not_enabled",
                                         "connection " + match->nickname + " is not exposed for " + std::string(role),
                                         other_kind ? own_tools_hint(*match) : std::string(kSwitchRoleHint)});
    // Reached only with the switch on, for instance "atp" switched on for a connection of another
    // kind. Roles without call_needs_kind pass whatever the kind.
    if (role_switch->call_needs_kind && other_kind)
        return std::unexpected(ToolError{"role_not_enabled",
                                         "connection " + match->nickname + " is of kind " + match->kind + "; " +
                                             std::string(role) + " tools need kind " + std::string(role),
                                         own_tools_hint(*match)});

    const std::string status = reported_status(*context.shared, match->id);
    if (status != "connected")
        return std::unexpected(ToolError{
            "not_confirmed",
            "connection " + match->nickname + " has status " + status + "; only `connected` connections accept calls",
            "the user must confirm it in the Quorvane window (click it, or log in for SSO); it cannot be confirmed "
            "from here"});
    // Returns a copy, which stays valid after `stored` is gone.
    return *match;
}

ToolResult<boost::json::object> require_catalog(const ToolContext& context, const Connection& connection) {
    auto status = context.backend->catalog_info(connection);
    if (!status) return std::unexpected(ToolError{"store_error", status.error(), std::nullopt});
    // A missing status and a status without a source both count as no catalog.
    if (!*status || !(*status)->source)
        return std::unexpected(ToolError{
            "no_metadata", "no data dictionary is loaded for connection " + connection.nickname,
            "the user loads it from Connections, Edit, Load metadata on that connection; until then write SQL from "
            "known table names"});
    const auto& source = *(*status)->source;
    boost::json::object facts;
    facts["connection"] = source.nickname;
    facts["host"] = source.host;
    // A missing key becomes null, so the member is present either way.
    facts["instance"] = (*status)->key ? boost::json::value(*(*status)->key) : boost::json::value(nullptr);
    facts["loaded_at"] = source.loaded_at;
    facts["table_count"] = (*status)->table_count;
    return facts;
}

}  // namespace qv::mcp
