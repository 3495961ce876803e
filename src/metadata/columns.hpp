// metadata/columns.hpp — the columns of one table, fetched from the instance's dictionary the first time
// they are asked for and kept in the catalog of the connection's key until the catalog is loaded again.
// Only tables the catalog lists are ever queried. The page asks through `metadata_columns`; the MCP
// server's table description through `metadata_fetch_columns`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "metadata/catalog.hpp"
#include "metadata/metadata_cache.hpp"
#include "query/records.hpp"

namespace qv::metadata {

// Rows read of one table's columns, at most.
inline constexpr std::uint32_t kColumnRowCap = 5000;

namespace text {
inline constexpr std::string_view kFusionColumnsSql =
    "select fc.column_name, fc.column_type, fc.description, fc.column_sequence from fnd_columns fc join fnd_tables "
    "ft on fc.table_id = ft.table_id where ft.table_name = :p_table order by fc.column_sequence";
inline constexpr std::string_view kTableBind = "p_table";
}  // namespace text

// A column's position from its dictionary text: an optional sign and decimal digits; anything else
// (empty, a decimal point, out of range) sorts last.
std::int64_t column_sequence(std::string_view text);

// The dictionary's type text, upper-cased; a one-letter Fusion code becomes its type name.
std::string column_data_type(std::string_view text);

// A column from a dictionary row; none for a row without a column name.
std::optional<ColumnInfo> column_info_from_row(const query::QueryResult& result, std::size_t row);

// The ALL_TAB_COLUMNS statement of a schema and table that are plain Oracle names.
std::string atp_columns_sql(std::string_view schema, std::string_view table);

// The command: a connection id absent means the active connection.
Result<std::vector<ColumnInfo>> metadata_columns(const store::DataDir& dir, MetadataCache& cache,
                                                 const std::optional<std::string>& connection_id,
                                                 const std::string& table);

// The same fetch for a connection the caller resolved (the MCP server's table description).
Result<std::vector<ColumnInfo>> metadata_fetch_columns(const store::DataDir& dir, MetadataCache& cache,
                                                       const connections::Connection& connection,
                                                       std::string_view table);

// What metadata_fetch_columns answers when that needs neither a file nor the instance: the list the
// cache already holds for the table (or the empty list for a blank name or a connection without a key);
// none when the fetch must run. Never blocks on more than the cache's lock.
std::optional<std::vector<ColumnInfo>> columns_in_memory(MetadataCache& cache,
                                                         const connections::Connection& connection,
                                                         std::string_view table);

}  // namespace qv::metadata
