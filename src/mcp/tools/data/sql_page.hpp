// mcp/tools/data/sql_page.hpp — the answer of `run_sql` and `fetch_rows`: one page of rows with the facts
// an assistant pages on (offset, whether more rows exist, the cursor that fetches them).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "connections/records.hpp"
#include "query/records.hpp"

namespace qv::mcp {

// {"columns" (one {"name", "type"} per column, in the query's order; "type" is the column's type label),
// "connection" (the nickname), "cursor" (id or null), "duration_ms", "has_more", "offset", "row_count",
// "rows" (one object per row with a member for every column name: the cell's text, or null for an SQL NULL
// or a cell the row does not carry; columns that share a name give one member, their shared cell)}.
// Written straight from the page as compact JSON text with every object's members in key order, as the
// server sends it: no tree is built, each row's members are written in one pass.
std::string sql_page_text(const connections::Connection& connection, const query::QueryResult& page, bool has_more,
                          std::uint64_t offset, const std::optional<std::string>& cursor);

}  // namespace qv::mcp
