// query/run.hpp — one page of a statement: `run_query` picks the engine by the connection's kind
// ("atp": ORDS with this module's paging rules; "oic": refused; anything else: BI Publisher's runReport on
// the Fusion pod), and `execute_sql` is the editor's command body on top of it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "query/ords_answer.hpp"
#include "query/records.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kOicRunsNoSql = "Integration Cloud connections don't run SQL";
inline constexpr std::string_view kCannotPage =
    "This statement can't be paged \u2014 only a query can be asked for a second page.";
}  // namespace text

// The rows of an ORDS page: the rule for how many rows a page holds.
std::int64_t ords_page_limit(std::int64_t page_size, std::uint32_t max_rows);

// The page's columns and rows from an ORDS answer: its metadata first, then, item by item, a column
// for each key (ascending byte order) that no column names yet; every row carries every column. Columns
// named alike take the members of that name in turn, as ORDS gives a query's two columns of one name.
QueryResult ords_result(OrdsAnswer answer, std::size_t limit);

Result<QueryResult> run_query(const QueryRequest& request);

// The editor's run: resolves the connection (given id, else the active one) and runs one page with
// the editor's row cap.
Result<QueryResult> execute_sql(const store::DataDir& dir, std::string sql, std::vector<QueryParam> params,
                                std::optional<std::int64_t> offset, std::optional<std::int64_t> page_size,
                                const std::optional<std::string>& connection_id);

}  // namespace qv::query
