// mcp/tools/connections/connection_rules.hpp — what the connection tools rely on: which connections assistants
// see at all (those with at least one role switch on), the role names a connection carries, the lookup by
// name or id, and the check that turns a create's or an update's arguments into what the store takes.
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "mcp/backend.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {

// One role a connection can be exposed for.
struct ConnectionRole {
    std::string_view name;
    bool connections::Connection::*stored;
    bool connections::ConnectionInput::*input;
    std::string_view kind;  // the only kind a connection may be given the role with
    // A call through the role is refused on a connection of another kind (a Fusion connection's sign-in
    // must never reach an Integration Cloud or database host derived from it).
    bool call_needs_kind;
};

// The role of that name; none for a name that is no role.
const ConnectionRole* find_role(std::string_view name);

// The role names whose switches are on, in the order data, bip, rest, oic, atp.
std::vector<std::string> connection_roles(const connections::Connection& connection);

bool is_exposed(const connections::Connection& connection);
// The exposed connections, in store order.
std::vector<connections::Connection> exposed_connections(const std::vector<connections::Connection>& all);

// Whether a stored nickname matches `name`: same length, equal with ASCII letters folded.
bool same_connection_name(std::string_view nickname, std::string_view name);

// The first exposed connection whose nickname matches `name` (as passed, untrimmed) or whose id is exactly
// `name`; `unknown_connection` (hint: the exposed names) or `store_error`.
std::expected<connections::Connection, ToolError> find_exposed_connection(McpBackend& backend, std::string_view name);

// A create's or an update's values, as the handler read them (an empty text stands for one not given).
struct ConnectionArgs {
    std::string name;
    std::string instance;
    std::string kind;
    std::string auth;
    std::string username;
    std::string password;
    std::vector<std::string> roles;
    std::string atp_schema;
    bool allow_invalid_certs = false;
};

// `name_taken` when a connection other than `updating` (by id) has `name` with ASCII letters folded,
// exposed or not.
std::optional<ToolError> name_taken(const std::vector<connections::Connection>& all, std::string_view name,
                                    std::optional<std::string_view> updating);

// The checks in their fixed order, stopping at the first that fails; on success the store's input with one
// role switch per named role and every REST write switch off. `updating` is the id of the connection an
// update changes (none for a create), which may keep its own name.
std::expected<connections::ConnectionInput, ToolError> validate_connection_args(
    McpBackend& backend, const ConnectionArgs& args, std::optional<std::string_view> updating);

}  // namespace qv::mcp
