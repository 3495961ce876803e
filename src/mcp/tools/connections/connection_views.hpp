// mcp/tools/connections/connection_views.hpp — how the connection tools show a connection to assistants: its
// entry in the `list_connections` answer and the answer after a create or an update. Passwords and
// sign-in tokens never appear.
#pragma once
#include <boost/json/object.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "mcp/state.hpp"

namespace qv::mcp {

// The note of every create and update answer.
inline constexpr std::string_view kSavedConnectionNote =
    "Saved, but not usable yet: calls against it are refused with `not_confirmed` until the person confirms it "
    "in the Quorvane window (Connections, click it \u2014 or Login, for sso). That cannot be done from here.";

// The REST write methods whose switches are on, in the order post, patch, put, delete.
std::vector<std::string> enabled_write_methods(const connections::RestWrites& writes);

// {"auth", "instance", "name", "rest_writes" (only with the REST role on and some write switch on),
// "roles", "status"}.
boost::json::object connection_view(const connections::Connection& connection, const McpShared& shared);

// {"auth", "instance", "kind", "name", "note", "roles", "status"} of a connection as the store saved it.
boost::json::object connection_saved_answer(const McpShared& shared, const connections::Connection& connection);

}  // namespace qv::mcp
