// connections/exchange.hpp — the connection exchange file: where each chosen connection points (name,
// kind, URL, sign-in method, schema, certificate switch) and nothing else, so it can be passed around.
// Writing it, and reading and checking it as a whole before the import looks at its entries.
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::connections {

inline constexpr std::string_view kExchangeFormat = "quorvane-connections";
inline constexpr std::uint64_t kExchangeVersion = 1;
inline constexpr std::uint64_t kExchangeMaxBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kExchangeMaxEntries = 500;

namespace text {
inline constexpr std::string_view kNothingToExport = "Choose at least one connection to export.";
inline constexpr std::string_view kTooLarge = "That file is too large to be a connections file.";
inline constexpr std::string_view kNotJson = "This isn't a Quorvane connections file (it isn't valid JSON).";
inline constexpr std::string_view kNotExchangeFile = "This isn't a Quorvane connections file.";
inline constexpr std::string_view kNoConnections = "This file has no connections in it.";
// "Can't read <path, as shown>: <e>"
std::string cant_read(std::string_view path, std::string_view why);
// "This file was made by a newer version of Quorvane (file format <v>). Update the app to read it."
std::string newer_version(std::uint64_t version);
// "This file lists <n> connections; the limit is 500."
std::string too_many(std::size_t count);
}  // namespace text

struct SharedConnection {
    std::string nickname;
    std::string base_url;
    std::string kind = default_kind();
    std::string auth_type = default_auth_type();
    std::string atp_schema;
    bool allow_invalid_certs = false;

    static constexpr std::string_view json_name = "SharedConnection";
    static constexpr auto json_fields() {
        using S = SharedConnection;
        return std::tuple{
            json::required("nickname", &S::nickname),
            json::required("baseUrl", &S::base_url),
            json::defaulted("kind", &S::kind),
            json::defaulted("authType", &S::auth_type),
            json::defaulted("atpSchema", &S::atp_schema),
            json::defaulted("allowInvalidCerts", &S::allow_invalid_certs),
        };
    }
    bool operator==(const SharedConnection&) const = default;
};

// The document as written.
struct ConnectionsExport {
    std::string format{kExchangeFormat};
    std::uint64_t version = kExchangeVersion;
    std::uint64_t exported_at = 0;
    std::vector<SharedConnection> connections;

    static constexpr std::string_view json_name = "ConnectionsExport";
    static constexpr auto json_fields() {
        using E = ConnectionsExport;
        return std::tuple{
            json::required("format", &E::format),
            json::required("version", &E::version),
            json::required("exportedAt", &E::exported_at),
            json::required("connections", &E::connections),
        };
    }
};

SharedConnection shared_connection_of(const Connection& connection);

// Writes the connections whose ids are given, in the order of connections.json; the number written.
Result<std::uint64_t> export_connections(const store::DataDir& dir, const std::vector<std::string>& ids,
                                         const std::string& path);

// The entries of the file's `connections` array, unchanged and in order, after the file-level checks.
Result<std::vector<boost::json::value>> read_connections_file(const std::string& path);
// The same checks on the bytes of a file read whole; `path` names the file in the error texts.
Result<std::vector<boost::json::value>> read_connections_bytes(std::string_view bytes, std::string_view path);

}  // namespace qv::connections
