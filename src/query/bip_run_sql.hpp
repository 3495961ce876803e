// query/bip_run_sql.hpp — the BI Publisher engine, SQL on a Fusion pod: `bip_run_sql` runs one page of
// a statement through the program's own BI Publisher report (`runReport`) with the connection's
// authentication.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "query/records.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kSsoNotLoggedIn =
    "This connection uses SSO but hasn't logged in yet \u2014 click Login in Connections.";
}  // namespace text

// The size of a full page of a Fusion run: the page size, or the row cap when none was given (-1).
// Never 0, so that a page of no rows always ends the paging.
std::uint32_t bip_max_rows(std::int64_t page_size, std::uint32_t max_rows);

// Blocks until the answer has been read; runs on a task thread. The row cap and the page size are
// applied by the data model on the pod.
Result<QueryResult> bip_run_sql(const connections::Connection& connection, std::string_view sql,
                                const std::vector<QueryParam>& params, std::int64_t offset, std::int64_t page_size,
                                std::uint32_t max_rows);

}  // namespace qv::query
