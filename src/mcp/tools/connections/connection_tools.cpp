#include "mcp/tools/connections/connection_tools.hpp"

#include "connections/server_key.hpp"
#include "core/unicode/text.hpp"
#include "mcp/router_state.hpp"
#include "mcp/tools/activity.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/connections/connection_rules.hpp"
#include "mcp/tools/connections/connection_views.hpp"

namespace qv::mcp {

namespace {

namespace cn = connections;
namespace js = boost::json;

constexpr std::string_view kListNote =
    "Only `connected` connections accept calls. Status is confirmed by the user in the Quorvane window and cannot "
    "be changed from here.";
constexpr std::string_view kDeletedNote =
    "The connection and its stored credentials are gone. This cannot be undone from here.";
constexpr std::string_view kCertsKey = "allow_invalid_certs";

std::string trimmed(std::string_view text) {
    return std::string(unicode::trim_white_space(text));
}

ToolError store_error(std::string text) {
    return ToolError{"store_error", std::move(text), std::nullopt};
}

// The `roles` argument, each name trimmed and lower-cased; `defaults` when it is absent or null.
ToolResult<std::vector<std::string>> role_names(const js::object& arguments, std::vector<std::string> defaults) {
    auto roles = roles_arg(arguments, std::move(defaults));
    if (roles)
        for (auto& role : *roles)
            role = unicode::lower_case(role);
    return roles;
}

// Whether the stored password may stay with the connection after a change: only while it signs in the
// same way, as the same kind, to the same server (scheme, host and port, as requests read the URL).
// Otherwise an assistant could point a stored connection at its own host and have the person's next
// confirmation send the password there.
bool password_stays(const cn::Connection& current, const ConnectionArgs& changed) {
    if (changed.kind != current.kind || changed.auth != current.auth_type) return false;
    const auto before = cn::normalize_base_url(current.base_url);
    return before && before == cn::normalize_base_url(changed.instance);
}

// The name check again, under the store's lock with the write it guards: of two calls taking one name at
// once, one gets `name_taken`.
cn::ListCheck name_still_free(std::string name, std::optional<std::string> updating,
                              std::optional<ToolError>& refusal) {
    return [name = std::move(name), updating = std::move(updating), &refusal](const std::vector<cn::Connection>& all) {
        refusal = name_taken(all, name, updating);
        return refusal ? Status(fail(refusal->message)) : Status();
    };
}

}  // namespace

boost::asio::awaitable<ToolOutcome> list_connections_tool(const ToolContext& context, const js::object&) {
    auto all = context.backend->load_connections();
    if (!all) co_return std::unexpected(store_error(std::move(all.error())));
    js::array entries;
    for (const auto& connection : **all)
        if (is_exposed(connection)) entries.push_back(connection_view(connection, *context.shared));
    co_return js::value(js::object{{"connections", std::move(entries)}, {"note", kListNote}});
}

boost::asio::awaitable<ToolOutcome> create_connection_tool(const ToolContext& context, const js::object& arguments) {
    auto name = require_string_arg(arguments, "name");
    if (!name) co_return std::unexpected(name.error());
    auto instance = require_string_arg(arguments, "instance");
    if (!instance) co_return std::unexpected(instance.error());

    ConnectionArgs args;
    args.name = trimmed(*name);
    args.instance = trimmed(*instance);
    args.kind = optional_string_arg(arguments, "kind").value_or(std::string(cn::value::kFusion));
    args.auth = optional_string_arg(arguments, "auth").value_or(std::string(cn::value::kBasic));
    args.username = trimmed(optional_string_arg(arguments, "username").value_or(""));
    args.password = optional_string_arg(arguments, "password").value_or("");
    auto roles = role_names(arguments, {});
    if (!roles) co_return std::unexpected(roles.error());
    args.roles = std::move(*roles);
    args.atp_schema = trimmed(optional_string_arg(arguments, "atp_schema").value_or(""));
    // A new connection may skip certificate checks: it stays unconfirmed until the person confirms it.
    auto certs = bool_arg(arguments, kCertsKey);
    if (!certs) co_return std::unexpected(certs.error());
    args.allow_invalid_certs = *certs;

    auto input = validate_connection_args(*context.backend, args, std::nullopt);
    if (!input) co_return std::unexpected(input.error());
    std::optional<ToolError> taken;
    auto saved = context.backend->insert_connection(*input, name_still_free(input->nickname, std::nullopt, taken));
    if (taken) co_return std::unexpected(std::move(*taken));
    if (!saved) co_return std::unexpected(store_error(std::move(saved.error())));

    emit_connection_change(*context.backend, ConnectionChange::Created, saved->nickname);
    co_return js::value(connection_saved_answer(*context.shared, *saved));
}

boost::asio::awaitable<ToolOutcome> update_connection_tool(const ToolContext& context, const js::object& arguments) {
    auto name = require_string_arg(arguments, "name");
    if (!name) co_return std::unexpected(name.error());
    auto current = find_exposed_connection(*context.backend, *name);
    if (!current) co_return std::unexpected(current.error());

    // Each value not sent (or blank) is the connection's own, with the same trimming as a sent one.
    const auto sent_or = [&](std::string_view key, std::string_view stored) {
        return optional_string_arg(arguments, key).value_or(std::string(stored));
    };
    ConnectionArgs args;
    args.name = trimmed(sent_or("new_name", current->nickname));
    args.instance = trimmed(sent_or("instance", current->base_url));
    args.kind = sent_or("kind", current->kind);
    args.auth = sent_or("auth", current->auth_type);
    // The credentials of a basic connection: a single sign-on connection keeps the user name its sign-in
    // found (the store does not erase it), and checks only what the call itself sends.
    const bool stays_basic = args.auth == cn::value::kBasic && current->auth_type == cn::value::kBasic;
    args.username = trimmed(sent_or("username", stays_basic ? current->username : ""));
    args.password = sent_or("password", stays_basic && password_stays(*current, args) ? current->password : "");
    auto roles = role_names(arguments, connection_roles(*current));
    if (!roles) co_return std::unexpected(roles.error());
    args.roles = std::move(*roles);
    args.atp_schema = trimmed(sent_or("atp_schema", current->atp_schema));
    // Skipping certificate checks: a tool may stop it, or keep it where the person allowed it, but never
    // start it on a connection the person confirmed with its certificates checked.
    const js::value* certs = arguments.if_contains(kCertsKey);
    if (!certs || certs->is_null()) {
        args.allow_invalid_certs = current->allow_invalid_certs;
    } else {
        auto wanted = bool_arg(arguments, kCertsKey);
        if (!wanted) co_return std::unexpected(wanted.error());
        if (*wanted && !current->allow_invalid_certs)
            co_return std::unexpected(invalid_arguments_error(
                "`allow_invalid_certs` can only be switched on by the person, in Quorvane (Connections, Edit)"));
        args.allow_invalid_certs = *wanted;
    }

    auto input = validate_connection_args(*context.backend, args, current->id);
    if (!input) co_return std::unexpected(input.error());
    std::optional<ToolError> taken;
    auto saved = context.backend->update_connection_record(current->id, *input,
                                                           name_still_free(input->nickname, current->id, taken));
    if (taken) co_return std::unexpected(std::move(*taken));
    if (!saved) co_return std::unexpected(store_error(std::move(saved.error())));

    forget_connection_status(*context.shared, current->id);
    emit_connection_change(*context.backend, ConnectionChange::Updated, saved->nickname);
    co_return js::value(connection_saved_answer(*context.shared, *saved));
}

boost::asio::awaitable<ToolOutcome> delete_connection_tool(const ToolContext& context, const js::object& arguments) {
    auto name = require_string_arg(arguments, "name");
    if (!name) co_return std::unexpected(name.error());
    auto current = find_exposed_connection(*context.backend, *name);
    if (!current) co_return std::unexpected(current.error());
    if (Status deleted = context.backend->delete_connection_record(current->id); !deleted)
        co_return std::unexpected(store_error(std::move(deleted.error())));

    forget_connection_status(*context.shared, current->id);
    context.shared->cursors.close_connection(current->id);
    emit_connection_change(*context.backend, ConnectionChange::Deleted, current->nickname);
    co_return js::value(js::object{{"deleted", current->nickname}, {"note", kDeletedNote}});
}

}  // namespace qv::mcp
