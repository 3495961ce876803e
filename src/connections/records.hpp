// connections/records.hpp — the connection records and their JSON forms: `Connection`, `RestWrites`,
// `Store` (the root of connections.json), their stored forms, and `ConnectionInput` (what the page, the
// import and the MCP tools hand over). Keys in declared order; the readers follow the strict record rules
// of core/json.
#pragma once
#include <boost/json/fwd.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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

// One connection: seventeen fields, whose keys are written in this order. `Password` is the type of
// `password`: text in the record everyone uses, text or null in the stored form below.
template <class Password>
struct BasicConnection {
    std::string id;
    std::string nickname;
    std::string base_url;
    std::string username;
    Password password{};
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
    static constexpr auto json_fields() {
        using C = BasicConnection;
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
    bool operator==(const BasicConnection&) const = default;
};

template <class C>
struct BasicStore {
    std::optional<std::string> active_id;
    std::vector<C> connections;

    static constexpr std::string_view json_name = "Store";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("activeId", &BasicStore::active_id),
            json::required("connections", &BasicStore::connections),
        };
    }
    bool operator==(const BasicStore&) const = default;
};

// The records the page, the operations and every client see: secrets in clear.
using Connection = BasicConnection<std::string>;
using Store = BasicStore<Connection>;

// connections.json as written: the same keys, but a password or sign-in token kept in the Secret
// Service is written as null, so `password` may be null here (and only here).
using StoredConnection = BasicConnection<std::optional<std::string>>;
using StoredStore = BasicStore<StoredConnection>;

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

namespace detail {

template <class T>
constexpr int key_index(std::string_view key) {
    constexpr auto keys = json::field_keys<T>();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return static_cast<int>(i);
    return -1;
}

template <class To, class From>
void assign_member(To& to, From&& from) {
    using F = std::remove_cvref_t<From>;
    if constexpr (std::is_same_v<To, F>) {
        to = std::forward<From>(from);
    } else if constexpr (std::is_same_v<To, std::string> && std::is_same_v<F, std::optional<std::string>>) {
        to = std::forward<From>(from).value_or(std::string());  // a secret the file leaves to the keyring
    } else {
        static_assert(std::is_same_v<To, std::optional<std::string>> && std::is_same_v<F, std::string>,
                      "a key shared by two records holds one kind of value");
        to = std::forward<From>(from);
    }
}

template <std::size_t I, class To, class From>
void copy_key(To& to, From&& from) {
    using F = std::remove_cvref_t<From>;
    static constexpr auto field = std::get<I>(To::json_fields());
    static constexpr int source = key_index<F>(field.key);
    if constexpr (source >= 0) {
        assign_member(to.*field.member, std::forward<From>(from).*std::get<source>(F::json_fields()).member);
    }
}

}  // namespace detail

// Sets every field of `to` whose key `from` has too; the others keep what they hold. A key means the
// same in every record of a connection, so this is how one becomes another: a `ConnectionInput` the new
// or updated `Connection`, a `Connection` its stored form and back (a null password as the empty text),
// an exchange-file entry a `ConnectionInput`.
template <class To, class From>
void copy_same_keys(To& to, From&& from) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (detail::copy_key<I>(to, std::forward<From>(from)), ...);
    }
    (std::make_index_sequence<json::field_count<To>>{});
}

// A look at every stored connection under the store's lock, just before a change: its failure stops the
// change, so a rule over the whole list (a name no other connection has) holds when the change is saved.
using ListCheck = std::function<Status(const std::vector<Connection>&)>;

// A read of the stored connections, shared by whoever holds it and never changed.
using ConnectionList = std::shared_ptr<const std::vector<Connection>>;
inline ConnectionList shared_list(std::vector<Connection> list) {
    return std::make_shared<const std::vector<Connection>>(std::move(list));
}

}  // namespace qv::connections
