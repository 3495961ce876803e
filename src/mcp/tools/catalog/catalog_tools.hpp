// mcp/tools/catalog/catalog_tools.hpp — the tools that read a connection's loaded catalog: table names
// by a fragment, and one table's columns. Both need the `data` role and a loaded data dictionary, and
// report no activity.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <vector>

#include "mcp/tool_call.hpp"
#include "metadata/catalog.hpp"

namespace qv::mcp {

// {"application", "description", "name"} of one table found.
boost::json::object table_entry(const metadata::TableMeta& table);
// {"description", "name", "position", "type"} of one column.
boost::json::object column_info_entry(const metadata::ColumnInfo& column);

// search_tables: connection, gate ("data"), query, limit (default 25, at most 200), catalog, search;
// answers {"catalog", "tables"}.
boost::asio::awaitable<ToolOutcome> search_tables_tool(const ToolContext& context,
                                                       const boost::json::object& arguments);

// describe_table: connection, gate ("data"), table (trimmed, upper-cased), catalog, columns; answers
// {"catalog", "columns", "table"}.
boost::asio::awaitable<ToolOutcome> describe_table_tool(const ToolContext& context,
                                                        const boost::json::object& arguments);

}  // namespace qv::mcp
