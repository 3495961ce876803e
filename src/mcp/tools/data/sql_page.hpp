// mcp/tools/data/sql_page.hpp — the answer of `run_sql` and `fetch_rows`: one page of rows with the facts
// an assistant pages on (offset, whether more rows exist, the cursor that fetches them).
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connections/records.hpp"
#include "query/records.hpp"

namespace qv::mcp {

// One {"name", "type"} per column, in the query's order; "type" is the column's type label.
boost::json::array column_entries(const std::vector<query::ColumnMeta>& columns);

// One object per row with a member for every column name: the cell's text, or null for an SQL NULL or a
// cell the row does not carry. Columns that share a name give one member (their shared cell).
boost::json::array row_objects(const query::Rows& rows, const std::vector<std::string>& columns);

// {"columns", "connection" (the nickname), "cursor" (id or null), "duration_ms", "has_more", "offset",
// "row_count", "rows"}; the members are written in key order by the server.
boost::json::object sql_page_answer(const connections::Connection& connection, const query::QueryResult& page,
                                    bool has_more, std::uint64_t offset, std::optional<std::string> cursor);

// The same answer written straight from the page as compact JSON text with every object's members in key
// order, as the server sends it: no tree is built, each row's members are written in one pass.
std::string sql_page_text(const connections::Connection& connection, const query::QueryResult& page, bool has_more,
                          std::uint64_t offset, const std::optional<std::string>& cursor);

}  // namespace qv::mcp
