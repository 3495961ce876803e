// workspace/history.hpp — history.json: one entry per statement and connection, newest first, at most
// 500 unpinned entries. Every command answers the whole list after its change.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "query/records.hpp"
#include "workspace/stored_param.hpp"

namespace qv::workspace {

// Resolved against the data directory by each command.
inline constexpr std::string_view kHistoryFile = "history.json";
// Pinned entries neither count towards this nor fall to it.
inline constexpr std::size_t kHistoryUnpinnedCap = 500;

// One statement on one connection, with the details of its latest run. Recording finds it by
// connection id and SQL; pinning and deleting find it by `id`.
struct HistoryEntry {
    std::string id;
    std::string sql;
    // The latest run's values, in their stored form. They are no part of the match, so the same
    // SQL with other values updates this entry.
    std::vector<StoredParam> params;
    std::string connection_id;
    // Copied from the latest run, not looked up by id.
    std::string connection_name;
    std::string connection_kind;
    // Milliseconds from the clock at the latest recording; it moves with each rerun.
    std::uint64_t ran_at = 0;
    // Set once, when the entry is created; 0 when the file has no such key.
    std::uint64_t first_ran_at = 0;
    // Starts at 1 and grows by one with each recording of the same statement.
    std::uint32_t runs = 1;
    std::uint64_t duration_ms = 0;
    std::optional<std::uint64_t> row_count;
    std::optional<std::string> error;
    // Survives a rerun, the cap and clearing, but not deletion by id.
    bool pinned = false;

    static constexpr std::string_view json_name = "HistoryEntry";
    // These keys are the file's format, so renaming one cuts off saved entries. A defaulted key
    // may be missing from the file; a required one may not.
    static constexpr auto json_fields() {
        using E = HistoryEntry;
        return std::tuple{
            json::required("id", &E::id),
            json::required("sql", &E::sql),
            json::defaulted("params", &E::params),
            json::required("connectionId", &E::connection_id),
            json::required("connectionName", &E::connection_name),
            json::defaulted("connectionKind", &E::connection_kind),
            json::required("ranAt", &E::ran_at),
            json::defaulted("firstRanAt", &E::first_ran_at),
            json::defaulted("runs", &E::runs),
            json::required("durationMs", &E::duration_ms),
            json::defaulted("rowCount", &E::row_count),
            json::defaulted("error", &E::error),
            json::defaulted("pinned", &E::pinned),
        };
    }
    bool operator==(const HistoryEntry&) const = default;
};

// The file's outer object: the list sits under `entries`, not at the top level.
struct History {
    std::vector<HistoryEntry> entries;

    static constexpr std::string_view json_name = "History";
    static constexpr auto json_fields() { return std::tuple{json::defaulted("entries", &History::entries)}; }
};

// One finished run as the page reports it.
struct RunRecord {
    std::string sql;
    // As the page sent them; `stored_params` converts them before they are saved.
    std::vector<query::QueryParam> params;
    std::string connection_id;
    std::string connection_name;
    std::string connection_kind;
    std::uint64_t duration_ms = 0;
    std::optional<std::uint64_t> row_count;
    std::optional<std::string> error;

    static constexpr std::string_view json_name = "RunRecord";
    // Carries no id, times, run count or pin, since `history_record` sets or keeps those itself.
    static constexpr auto json_fields() {
        using R = RunRecord;
        return std::tuple{
            json::required("sql", &R::sql),
            json::defaulted("params", &R::params),
            json::required("connectionId", &R::connection_id),
            json::required("connectionName", &R::connection_name),
            json::defaulted("connectionKind", &R::connection_kind),
            json::required("durationMs", &R::duration_ms),
            json::defaulted("rowCount", &R::row_count),
            json::defaulted("error", &R::error),
        };
    }
};

using HistoryList = std::vector<HistoryEntry>;

Result<HistoryList> history_list(const store::DataDir& dir);
Result<HistoryList> history_record(const store::DataDir& dir, const RunRecord& record);
// An id that matches no entry changes nothing and is not an error; the list still comes back.
Result<HistoryList> history_set_pinned(const store::DataDir& dir, std::string_view id, bool pinned);
Result<HistoryList> history_delete(const store::DataDir& dir, std::string_view id);
// Removes the unpinned entries only.
Result<HistoryList> history_clear(const store::DataDir& dir);

// "h-<millis>-<counter as lower-case hex, at least four digits>".
std::string history_entry_id(std::uint64_t millis, std::uint32_t counter);

}  // namespace qv::workspace
