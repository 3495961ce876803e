// connections/import.hpp — taking an exchange file in: a preview that tells, entry by entry, what an
// import would do, and the import that adds the accepted entries. Nothing is ever overwritten.
#pragma once
#include <array>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "connections/exchange.hpp"
#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::connections {

namespace text {
inline constexpr std::string_view kUnreadableEntry = "Unreadable entry (a nickname and a URL are required).";
inline constexpr std::string_view kNicknameEmpty = "The nickname is empty.";
inline constexpr std::string_view kNicknameTooLong = "The nickname is too long.";
inline constexpr std::string_view kAtpNeedsBasic =
    "Autonomous Database connections sign in with a username and password.";
inline constexpr std::string_view kSchemaMissing = "The ORDS schema is missing.";
inline constexpr std::string_view kAlreadyThere = "You already have a connection to this.";
inline constexpr std::string_view kUnnamed = "(unnamed)";
// Unknown connection type "<kind>".
std::string unknown_kind(std::string_view kind);
// Unknown sign-in method "<authType>".
std::string unknown_auth_type(std::string_view auth_type);
}  // namespace text

inline constexpr std::size_t kNicknameMaxLength = 200;  // code points

enum class ImportOutcome { New, Renamed, Duplicate, Invalid };
void write_json(json::Writer& w, ImportOutcome outcome);

struct ConnectionImportRow {
    std::string nickname;
    std::string final_nickname;
    std::string kind;
    std::string base_url;
    std::string auth_type;
    ImportOutcome outcome = ImportOutcome::Invalid;
    std::optional<std::string> reason;
    // The validated entry under its final nickname ("new", "renamed", "duplicate"); not part of the reply.
    std::optional<SharedConnection> entry;

    static constexpr std::string_view json_name = "ConnectionImportRow";
    static constexpr auto json_fields() {
        using R = ConnectionImportRow;
        return std::tuple{
            json::required("nickname", &R::nickname),  json::required("finalNickname", &R::final_nickname),
            json::required("kind", &R::kind),          json::required("baseUrl", &R::base_url),
            json::required("authType", &R::auth_type), json::required("outcome", &R::outcome),
            json::required("reason", &R::reason),
        };
    }
};

struct ConnectionImportSummary {
    std::uint64_t added = 0;
    std::uint64_t renamed = 0;
    std::uint64_t skipped = 0;
    std::uint64_t invalid = 0;

    static constexpr std::string_view json_name = "ConnectionImportSummary";
    static constexpr auto json_fields() {
        using S = ConnectionImportSummary;
        return std::tuple{
            json::required("added", &S::added),
            json::required("renamed", &S::renamed),
            json::required("skipped", &S::skipped),
            json::required("invalid", &S::invalid),
        };
    }
    bool operator==(const ConnectionImportSummary&) const = default;
};

// kind, base URL (trimmed, trailing slashes removed, lower case), sign-in method, schema (trimmed, lower case).
using DedupeKey = std::array<std::string, 4>;
DedupeKey import_dedupe_key(std::string_view kind, std::string_view base_url, std::string_view auth_type,
                            std::string_view atp_schema);

// The entry with its nickname and URL trimmed, or the reason it is refused.
Result<SharedConnection> validate_shared_connection(const boost::json::value& entry);

// `name`, or "<name> (n)" for the first n from 2 whose lower-case form is not in `taken` (lower-case forms).
std::string unique_nickname(std::string_view name, const std::set<std::string>& taken);

ConnectionImportRow classify_import_entry(const boost::json::value& entry, const std::set<DedupeKey>& keys,
                                          std::set<std::string>& nicknames);
std::vector<ConnectionImportRow> plan_connection_import(const std::vector<Connection>& stored,
                                                        const std::vector<boost::json::value>& entries);

Result<std::vector<ConnectionImportRow>> preview_connection_import(const store::DataDir& dir, const std::string& path);
// Saves connections.json once when something is added, not at all otherwise.
Result<ConnectionImportSummary> import_connections(const store::DataDir& dir, const std::string& path);

}  // namespace qv::connections
