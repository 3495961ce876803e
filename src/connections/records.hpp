// connections/records.hpp — the connection records and their JSON forms: `Connection`, `RestWrites`,
// `Store` (the root of connections.json) and `ConnectionInput` (what the page, the import and the MCP
// tools hand over). Keys in declared order; the readers follow the strict record rules of core/json.
#pragma once
#include <boost/json/fwd.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace qv::connections {

inline constexpr std::string_view kStoreFile = "connections.json";

// The values the page, the import and the clients recognise; the records keep any text.
namespace value {
inline constexpr std::string_view kBasic = "basic";
inline constexpr std::string_view kSso = "sso";
inline constexpr std::string_view kFusion = "fusion";
inline constexpr std::string_view kOic = "oic";
inline constexpr std::string_view kAtp = "atp";
}  // namespace value

std::string default_auth_type();  // "basic"
std::string default_kind();       // "fusion"

struct RestWrites {
    bool post = false;
    bool patch = false;
    bool del = false;
    bool put = false;

    static constexpr std::string_view json_name = "RestWrites";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("post", &RestWrites::post),
            json::defaulted("patch", &RestWrites::patch),
            json::defaulted("delete", &RestWrites::del),
            json::defaulted("put", &RestWrites::put),
        };
    }
    bool operator==(const RestWrites&) const = default;
};

namespace detail {

// The seventeen keys of a connection, shared by the record and its stored form.
template <class C>
constexpr auto connection_fields() {
    return std::tuple{
        json::required("id", &C::id),
        json::required("nickname", &C::nickname),
        json::required("baseUrl", &C::base_url),
        json::required("username", &C::username),
        json::required("password", &C::password),
        json::defaulted("authType", &C::auth_type),
        json::defaulted("ssoToken", &C::sso_token),
        json::defaulted("ssoFetchedAt", &C::sso_fetched_at),
        json::defaulted("mcpData", &C::mcp_data),
        json::defaulted("mcpBip", &C::mcp_bip),
        json::defaulted("mcpRest", &C::mcp_rest),
        json::defaulted("restWrites", &C::rest_writes),
        json::defaulted("mcpOic", &C::mcp_oic),
        json::defaulted("mcpAtp", &C::mcp_atp),
        json::defaulted("atpSchema", &C::atp_schema),
        json::defaulted("allowInvalidCerts", &C::allow_invalid_certs),
        json::defaulted("kind", &C::kind),
    };
}

template <class S>
constexpr auto store_fields() {
    return std::tuple{
        json::defaulted("activeId", &S::active_id),
        json::required("connections", &S::connections),
    };
}

}  // namespace detail

struct Connection {
    std::string id;
    std::string nickname;
    std::string base_url;
    std::string username;
    std::string password;
    std::string auth_type = default_auth_type();
    std::optional<std::string> sso_token;
    std::optional<std::uint64_t> sso_fetched_at;  // whole seconds since the Unix epoch
    bool mcp_data = false;
    bool mcp_bip = false;
    bool mcp_rest = false;
    RestWrites rest_writes;
    bool mcp_oic = false;
    bool mcp_atp = false;
    std::string atp_schema;
    bool allow_invalid_certs = false;
    std::string kind = default_kind();

    static constexpr std::string_view json_name = "Connection";
    static constexpr auto json_fields() { return detail::connection_fields<Connection>(); }
    bool operator==(const Connection&) const = default;
};

struct Store {
    std::optional<std::string> active_id;
    std::vector<Connection> connections;

    static constexpr std::string_view json_name = "Store";
    static constexpr auto json_fields() { return detail::store_fields<Store>(); }
    bool operator==(const Store&) const = default;
};

struct ConnectionInput {
    std::string nickname;
    std::string base_url;
    std::string username;
    std::string password;
    std::string auth_type;
    bool mcp_data = false;
    bool mcp_bip = false;
    bool mcp_rest = false;
    RestWrites rest_writes;
    bool mcp_oic = false;
    bool mcp_atp = false;
    std::string atp_schema;
    bool allow_invalid_certs = false;
    std::string kind = default_kind();

    static constexpr std::string_view json_name = "ConnectionInput";
    static constexpr auto json_fields() {
        using I = ConnectionInput;
        return std::tuple{
            json::required("nickname", &I::nickname),
            json::required("baseUrl", &I::base_url),
            json::required("username", &I::username),
            json::required("password", &I::password),
            json::required("authType", &I::auth_type),
            json::defaulted("mcpData", &I::mcp_data),
            json::defaulted("mcpBip", &I::mcp_bip),
            json::defaulted("mcpRest", &I::mcp_rest),
            json::defaulted("restWrites", &I::rest_writes),
            json::defaulted("mcpOic", &I::mcp_oic),
            json::defaulted("mcpAtp", &I::mcp_atp),
            json::defaulted("atpSchema", &I::atp_schema),
            json::defaulted("allowInvalidCerts", &I::allow_invalid_certs),
            json::defaulted("kind", &I::kind),
        };
    }
    bool operator==(const ConnectionInput&) const = default;
};

// The bytes of connections.json as the record rules read them; the error carries its position.
Result<Store> parse_store(std::string_view text);
std::string serialize_store(const Store& store, json::Layout layout);
std::string serialize_connection(const Connection& connection, json::Layout layout);
// The page's `input` argument; the error has no position.
Result<ConnectionInput> parse_connection_input(const boost::json::value& value);

// connections.json as written: the same keys, but a password or sign-in token kept in the Secret
// Service is written as null, so `password` may be null here (and only here).
struct StoredConnection {
    std::string id;
    std::string nickname;
    std::string base_url;
    std::string username;
    std::optional<std::string> password;
    std::string auth_type = default_auth_type();
    std::optional<std::string> sso_token;
    std::optional<std::uint64_t> sso_fetched_at;
    bool mcp_data = false;
    bool mcp_bip = false;
    bool mcp_rest = false;
    RestWrites rest_writes;
    bool mcp_oic = false;
    bool mcp_atp = false;
    std::string atp_schema;
    bool allow_invalid_certs = false;
    std::string kind = default_kind();

    static constexpr std::string_view json_name = "Connection";
    static constexpr auto json_fields() { return detail::connection_fields<StoredConnection>(); }
};

struct StoredStore {
    std::optional<std::string> active_id;
    std::vector<StoredConnection> connections;

    static constexpr std::string_view json_name = "Store";
    static constexpr auto json_fields() { return detail::store_fields<StoredStore>(); }
};

}  // namespace qv::connections
