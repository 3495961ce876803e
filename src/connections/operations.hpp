// connections/operations.hpp — the only way to read or change connections.json. Every change holds the
// file's lock from load to save; reads load the file anew. Secrets at rest go through the keyring
// (connections/book.hpp); the records handed out always carry them in clear.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::connections {

namespace text {  // texts the page and every command that resolves a connection pass on unchanged
inline constexpr std::string_view kNotFound = "Connection not found";
inline constexpr std::string_view kNoActive = "No active connection — set one up in Connections.";
inline constexpr std::string_view kActiveGone = "Active connection no longer exists — pick another in Connections.";
}  // namespace text

// The whole store, passwords and tokens included.
Result<Store> list_connections(const store::DataDir& dir);
Result<std::vector<Connection>> all_connections(const store::DataDir& dir);
// The first connection with `id`.
Result<Connection> get_connection(const store::DataDir& dir, std::string_view id);
// With an id, as `get_connection`; without, the connection `activeId` names.
Result<Connection> active_connection(const store::DataDir& dir, std::optional<std::string_view> id);
// The same for a command's optional `connectionId`.
Result<Connection> connection_or_active(const store::DataDir& dir, const std::optional<std::string>& id);

Result<Connection> add_connection(const store::DataDir& dir, const ConnectionInput& input);
// One load and one save for all of them; the new records in input order.
Result<std::vector<Connection>> add_connections(const store::DataDir& dir, const std::vector<ConnectionInput>& inputs);
Result<Connection> update_connection(const store::DataDir& dir, std::string_view id, const ConnectionInput& input);
// Removes every record with `id`; an unknown id is no error.
Status delete_connection(const store::DataDir& dir, std::string_view id);
Status set_active_connection(const store::DataDir& dir, std::string_view id);
// A sign-in result: the token, the user name it found, and the time in seconds.
Status store_sso_token(const store::DataDir& dir, std::string_view id, std::string token, std::string username);

Connection clone_connection(const Connection& connection);

// The server key of a base URL, which decides whether a sign-in token still applies:
// "<scheme>://<host>[:<port>]" after trimming Unicode white space, with the host's ASCII letters in lower
// case and a default port dropped. None when the text does not parse or has no host.
std::optional<std::string> normalize_base_url(std::string_view base_url);

// Steps of the operations, shared with the import (which runs them under one lock).
// Appends a new connection made from `input`; the first one becomes active when none is.
const Connection& append_connection(Store& store, const ConnectionInput& input);

}  // namespace qv::connections
