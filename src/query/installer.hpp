// query/installer.hpp — `ensure_velisto_objects`: puts the program's data model and report into the
// user's catalog folder when they are missing. Never replaces an object and keeps no state: the catalog
// is the only record of what was installed.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kNoUsername = "This connection has no username yet \u2014 log in with SSO first.";
inline constexpr std::string_view kUsernameNotAPath =
    "This connection's username can't name a catalog folder: it contains \"/\" or a control character.";
}  // namespace text

struct CatalogObjectOutcome {
    bool existed = false;
    bool created = false;

    static constexpr std::string_view json_name = "CatalogObjectOutcome";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("existed", &CatalogObjectOutcome::existed),
            json::required("created", &CatalogObjectOutcome::created),
        };
    }
    bool operator==(const CatalogObjectOutcome&) const = default;
};

struct CatalogInstallResult {
    std::string folder;
    CatalogObjectOutcome dm;
    CatalogObjectOutcome report;

    static constexpr std::string_view json_name = "CatalogInstallResult";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("folder", &CatalogInstallResult::folder),
            json::required("dm", &CatalogInstallResult::dm),
            json::required("report", &CatalogInstallResult::report),
        };
    }
    bool operator==(const CatalogInstallResult&) const = default;
};

// The installation for one connection (already resolved).
Result<CatalogInstallResult> install_velisto_objects(const connections::Connection& connection);

// Resolves `connection_id` (or the active connection) and installs. Blocks; runs as a command task.
Result<CatalogInstallResult> ensure_velisto_objects(const store::DataDir& dir,
                                                    const std::optional<std::string>& connection_id);

}  // namespace qv::query
