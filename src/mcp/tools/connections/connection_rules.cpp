/*
 * Holds the rules for connections as the tools see them: which are exposed, how one is found by
 * name, and whether the arguments of a create or an update are acceptable. One role table drives
 * all of it, tying each role name to its switch in the stored record, its switch in the store's
 * input and the kind it belongs to. Validation runs from checks on the arguments alone to the name
 * check, which needs the stored connections, and then to roles and credentials. Nothing is saved
 * here; the caller gets an input to pass on.
 */
#include "mcp/tools/connections/connection_rules.hpp"

#include <algorithm>
#include <array>

#include "core/json/errors.hpp"
#include "core/url/base_url.hpp"
#include "mcp/tools/arguments.hpp"

namespace qv::mcp {

namespace {

namespace cn = connections;

// Every list of role names follows this order.
constexpr std::array kRoles{
    ConnectionRole{"data", &cn::Connection::mcp_data, &cn::ConnectionInput::mcp_data, cn::value::kFusion, false},
    ConnectionRole{"bip", &cn::Connection::mcp_bip, &cn::ConnectionInput::mcp_bip, cn::value::kFusion, false},
    ConnectionRole{"rest", &cn::Connection::mcp_rest, &cn::ConnectionInput::mcp_rest, cn::value::kFusion, false},
    ConnectionRole{"oic", &cn::Connection::mcp_oic, &cn::ConnectionInput::mcp_oic, cn::value::kOic, true},
    ConnectionRole{"atp", &cn::Connection::mcp_atp, &cn::ConnectionInput::mcp_atp, cn::value::kAtp, true},
};

// Validation accepts only these kinds, so a new kind needs an entry here as well as at least one
// role in kRoles; without a role, check_roles would refuse every connection of that kind.
constexpr std::array<std::string_view, 3> kKinds{cn::value::kFusion, cn::value::kOic, cn::value::kAtp};

// Every argument error of the validation is built here, so all share one error code and differ
// only in message and hint.
ToolError refusal(std::string message, std::optional<std::string> hint = std::nullopt) {
    ToolError error = invalid_arguments_error(std::move(message));
    return hint ? with_hint(std::move(error), std::move(*hint)) : error;
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

// Step 7: at least one role, each allowed for the kind.
std::optional<ToolError> check_roles(const ConnectionArgs& args) {
    // The allowed names come from the role table, so a role added there is accepted and listed in
    // the hint without a change here. For a fusion connection the hint ends in "data, bip, rest".
    std::vector<std::string> allowed;
    for (const auto& role : kRoles)
        if (role.kind == args.kind) allowed.emplace_back(role.name);
    std::string hint = "a " + args.kind + " connection can be exposed for: " + join(allowed);
    if (args.roles.empty()) return refusal("`roles` must name at least one role", std::move(hint));
    // Stops at the first role that does not fit. A role of another kind and a name that is no role
    // at all get the same message. Repeated names pass, as they only set the same switch again
    // later.
    for (const auto& role : args.roles)
        if (std::ranges::find(allowed, role) == allowed.end())
            return refusal("role " + json::debug_quoted(role) + " is not valid for a " + args.kind + " connection",
                           std::move(hint));
    return std::nullopt;
}

// Step 8: what each sign-in method needs and refuses.
std::optional<ToolError> check_credentials(const ConnectionArgs& args) {
    // Both fields are required for an update too, so its caller must fill in the values that are
    // to stay unchanged before validating.
    if (args.auth == cn::value::kBasic) {
        if (args.username.empty()) return refusal("`username` is required for basic auth");
        if (args.password.empty()) return refusal("`password` is required for basic auth");
        return std::nullopt;
    }
    // From here on the method is sso, because validation has already refused anything but basic
    // and sso.
    if (args.kind == cn::value::kAtp)
        return refusal(
            "`auth` sso is available for a fusion or oic connection; atp authenticates with the schema's own "
            "credentials",
            "create it with basic auth, a username and a password");
    // Credentials given with sso are refused rather than dropped, so the caller learns that they
    // would have no effect.
    if (!args.username.empty() || !args.password.empty())
        return refusal("an sso connection takes no username or password",
                       "the person logs in from the app; the username is read from the token then");
    return std::nullopt;
}

}  // namespace

// The pointer refers to the static role table, so it stays valid and must not be freed. Names are
// compared exactly, with case.
const ConnectionRole* find_role(std::string_view name) {
    for (const auto& role : kRoles)
        if (role.name == name) return &role;
    return nullptr;
}

std::vector<std::string> connection_roles(const cn::Connection& connection) {
    std::vector<std::string> names;
    for (const auto& role : kRoles)
        if (connection.*role.stored) names.emplace_back(role.name);
    return names;
}

// One switch is enough, whichever role it belongs to. A connection with none is left out of
// lookups and listings.
bool is_exposed(const cn::Connection& connection) {
    return std::ranges::any_of(kRoles, [&](const ConnectionRole& role) { return connection.*role.stored; });
}

std::vector<cn::Connection> exposed_connections(const std::vector<cn::Connection>& all) {
    std::vector<cn::Connection> exposed;
    for (const auto& connection : all)
        if (is_exposed(connection)) exposed.push_back(connection);
    return exposed;
}

bool same_connection_name(std::string_view nickname, std::string_view name) {
    return equal_ignoring_ascii_case(nickname, name);
}

// Goes through the connections in store order and tests nickname and id on each, so an earlier
// nickname match wins over a later id match. The result is a copy that does not depend on the
// loaded list.
std::expected<cn::Connection, ToolError> find_exposed_connection(McpBackend& backend, std::string_view name) {
    auto all = backend.load_connections();
    if (!all) return std::unexpected(ToolError{"store_error", std::move(all.error()), std::nullopt});
    std::vector<std::string> names;
    for (const auto& connection : **all) {
        // Skipped before the name is compared, so a connection that is not exposed gets the same
        // answer as one that does not exist, and its nickname stays out of the hint.
        if (!is_exposed(connection)) continue;
        if (same_connection_name(connection.nickname, name) || connection.id == name) return connection;
        names.push_back(connection.nickname);
    }
    // The names before a match are not needed, so the hint lists all exposed names only on a miss.
    return std::unexpected(ToolError{"unknown_connection",
                                     "no connection named " + json::debug_quoted(name) + " is exposed",
                                     "call list_connections; exposed: " + join(names)});
}

std::optional<ToolError> name_taken(const std::vector<cn::Connection>& all, std::string_view name,
                                    std::optional<std::string_view> updating) {
    for (const auto& connection : all) {
        // The connection being updated is skipped by id, so it can keep its name or change only
        // its case, as from "Dev" to "DEV". For a create nothing is skipped.
        if (updating && connection.id == *updating) continue;
        if (same_connection_name(connection.nickname, name))
            return ToolError{
                "name_taken",
                "a connection named " + json::debug_quoted(connection.nickname) + " already exists on this install",
                "pick a different name"};
    }
    return std::nullopt;
}

std::expected<cn::ConnectionInput, ToolError> validate_connection_args(McpBackend& backend, const ConnectionArgs& args,
                                                                       std::optional<std::string_view> updating) {
    // The checks up to the store load need only the arguments, so a malformed call is refused
    // without reading the store.
    if (args.name.empty()) return std::unexpected(refusal("`name` must not be empty"));
    if (std::ranges::find(kKinds, args.kind) == kKinds.end())
        return std::unexpected(refusal("`kind` must be fusion, oic or atp, not " + json::debug_quoted(args.kind)));
    if (args.auth != cn::value::kBasic && args.auth != cn::value::kSso)
        return std::unexpected(refusal("`auth` must be basic or sso, not " + json::debug_quoted(args.auth)));
    if (!args.instance.starts_with("https://") && !args.instance.starts_with("http://"))
        return std::unexpected(refusal("`instance` must start with https:// or http://"));
    // Never a form on which readers of URLs disagree about the host (requests and the same-server check
    // must agree on it), nor a host the HTTP client refuses.
    if (auto base = url::read_base_url(args.instance); !base && url::refused_on_entry(base.error()))
        return std::unexpected(refusal("`instance` " + std::string(url::fault_reason(base.error()))));
    auto all = backend.load_connections();
    if (!all) return std::unexpected(ToolError{"store_error", std::move(all.error()), std::nullopt});
    if (auto taken = name_taken(**all, args.name, updating)) return std::unexpected(std::move(*taken));
    // Must come after the kind check, since the allowed roles are looked up by kind; the
    // credentials check likewise relies on the auth check above.
    if (auto refused = check_roles(args)) return std::unexpected(std::move(*refused));
    if (auto refused = check_credentials(args)) return std::unexpected(std::move(*refused));
    if (args.kind == cn::value::kAtp && args.atp_schema.empty())
        return std::unexpected(
            refusal("`atp_schema` is required for an atp connection", "it is the <schema> in /ords/<schema>/_/sql"));

    // Filled only once every check has passed. Values are copied as given, so `atp_schema` is
    // carried over even for a kind that does not require it.
    cn::ConnectionInput input;
    input.nickname = args.name;
    input.base_url = args.instance;
    input.username = args.username;
    input.password = args.password;
    input.auth_type = args.auth;
    input.kind = args.kind;
    input.atp_schema = args.atp_schema;
    input.allow_invalid_certs = args.allow_invalid_certs;
    // Each switch is set to true or false, not just the named ones, so the list replaces the
    // earlier roles instead of adding to them. With roles "data" and "rest", those two switches
    // are on and bip, oic and atp are off.
    for (const auto& role : kRoles)
        input.*role.input = std::ranges::find(args.roles, role.name) != args.roles.end();
    input.rest_writes = cn::RestWrites{};  // only the person switches REST writes on, in the window
    return input;
}

}  // namespace qv::mcp
