// metadata/loading.hpp — `load_metadata`: the table list of a connection's data dictionary (FND_TABLES on
// a Fusion pod, ALL_TABLES of the schema on an Autonomous Database), queried anew and stored as the
// catalog of the connection's key with no columns. Also the cell and schema rules the column fetch
// shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "metadata/catalog.hpp"
#include "metadata/metadata_cache.hpp"
#include "query/records.hpp"

namespace qv::metadata {

// Rows read of a dictionary, at most; a larger dictionary gives its first tables in name order.
inline constexpr std::uint32_t kTableRowCap = 100000;

namespace text {
inline constexpr std::string_view kFusionTablesSql =
    "select table_name, application_short_name, description from fnd_tables order by table_name";
inline constexpr std::string_view kFusionDictionary = "FND_TABLES";
inline constexpr std::string_view kAtpDictionary = "ALL_TABLES";
inline constexpr std::string_view kFusionNoRows =
    "FND_TABLES returned no rows \u2014 this account can't read the Fusion data dictionary.";
std::string no_dictionary(std::string_view nickname);
std::string atp_no_rows(std::string_view atp_schema);
std::string unusable_schema(std::string_view atp_schema);
}  // namespace text

// The cell under `column` in a row: the column of exactly that name, else the first whose name equals it
// with ASCII letters compared without regard to case; trimmed of white space; empty when there is none
// or it is null.
std::string row_text(const query::QueryResult& result, std::size_t row, std::string_view column);

// The connection's `atpSchema` as a plain Oracle name (trimmed, upper case), or the text that says it
// is not usable.
Result<std::string> catalog_schema(const connections::Connection& connection);

// Who loads now: the connection, its host as written in its base URL, and the time.
MetadataSource metadata_source(const connections::Connection& connection);

// A table from a dictionary row; none for a row without a table name.
std::optional<TableMeta> table_meta_from_row(const query::QueryResult& result, std::size_t row);

// The ALL_TABLES statement of a schema that `catalog_schema` accepted.
std::string atp_tables_sql(std::string_view schema);

Result<MetadataStatus> load_metadata(const store::DataDir& dir, MetadataCache& cache,
                                     const std::optional<std::string>& connection_id);

}  // namespace qv::metadata
