/*
 * Answers which columns a table has, from the catalog cache when the list is stored there,
 * otherwise with one dictionary query. A fetched list is parsed row by row, sorted by position and
 * stored before it is returned, so the next call finds it. The fetch and the memory-only lookup
 * build their key with the same helper and therefore look in the same place. Errors from resolving
 * the connection, querying or storing go back to the caller as they are.
 */
#include "metadata/columns.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "core/log/log.hpp"
#include "core/unicode/text.hpp"
#include "metadata/catalog_store.hpp"
#include "metadata/loading.hpp"
#include "query/run.hpp"
#include "query/sql_text.hpp"

namespace qv::metadata {

namespace {

// The one-letter type codes of FND_COLUMNS.
constexpr std::array<std::pair<char, std::string_view>, 9> kFusionTypeCodes = {{
    {'B', "BLOB"},
    {'C', "CHAR"},
    {'D', "DATE"},
    {'K', "CLOB"},
    {'L', "LONG"},
    {'N', "NUMBER"},
    {'R', "RAW"},
    {'T', "TIMESTAMP"},
    {'V', "VARCHAR2"},
}};

// The largest value there is, so the ascending sort in metadata_fetch_columns needs no special
// case for positions it can't read.
constexpr std::int64_t kUnknownSequence = std::numeric_limits<std::int64_t>::max();

}  // namespace

// "12" and "+12" both give 12, "-3" gives -3, and "1.5" gives kUnknownSequence.
std::int64_t column_sequence(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Checking the digits first also turns away a lone sign and a double one: "+-5" loses its plus
    // and would otherwise be read as -5. Empty text ends here too, which is why the front of
    // `text` can be read below.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return kUnknownSequence;
    // from_chars takes a "-" but no "+".
    const std::string_view number = text.front() == '-' ? text : digits;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Digits alone can still overflow: 9223372036854775808 is one past the largest value and
    // counts as unknown.
    if (error != std::errc() || end != number.data() + number.size()) return kUnknownSequence;
    return value;
}

// "v" becomes "V" and then "VARCHAR2". A longer text such as "number" is only upper-cased, and a
// single letter outside the table, such as "x", comes back as "X".
std::string column_data_type(std::string_view text) {
    std::string type = unicode::upper_case(text);
    if (type.size() != 1) return type;
    for (const auto& [code, name] : kFusionTypeCodes)
        if (type.front() == code) return std::string(name);
    return type;
}

// Reads the same four column names for both statements: atp_columns_sql gives its expressions the
// aliases that the Fusion statement's columns already have. Renaming one there means changing it
// here.
std::optional<ColumnInfo> column_info_from_row(const query::QueryResult& result, std::size_t row) {
    ColumnInfo column;
    column.name = row_text(result, row, "COLUMN_NAME");
    if (column.name.empty()) return std::nullopt;
    column.data_type = column_data_type(row_text(result, row, "COLUMN_TYPE"));
    column.description = row_text(result, row, "DESCRIPTION");
    column.sequence = column_sequence(row_text(result, row, "COLUMN_SEQUENCE"));
    return column;
}

namespace {

// The table's name as the catalog keys it and the connection's catalog key; none when the answer is the
// empty list (a blank name, or a connection without a catalog).
struct ColumnsKey {
    std::string table;
    std::string catalog;
};
// " emp " is looked up as "EMP". Both lookups must go through here, or a list stored under one
// spelling would not be found under another.
std::optional<ColumnsKey> columns_key(const connections::Connection& connection, std::string_view table) {
    std::string name = unicode::upper_case(unicode::trim_white_space(table));
    if (name.empty()) return std::nullopt;
    std::optional<std::string> key = catalog_key(connection);
    if (!key) return std::nullopt;
    return ColumnsKey{std::move(name), std::move(*key)};
}

}  // namespace

// Both names go between single quotes without escaping, so the caller must have restricted them
// beforehand. A VARCHAR2 column of 30 characters reads "VARCHAR2(30)", while a NUMBER stays
// "NUMBER". The left join keeps columns that have no comment.
std::string atp_columns_sql(std::string_view schema, std::string_view table) {
    return "select c.column_name, case when c.data_type in ('VARCHAR2','CHAR','NVARCHAR2','NCHAR','RAW') then "
           "c.data_type || '(' || c.char_length || ')' else c.data_type end as column_type, m.comments as "
           "description, c.column_id as column_sequence from all_tab_columns c left join all_col_comments m on "
           "m.owner = c.owner and m.table_name = c.table_name and m.column_name = c.column_name where c.owner = '" +
           std::string(schema) + "' and c.table_name = '" + std::string(table) + "' order by c.column_id";
}

Result<std::vector<ColumnInfo>> metadata_fetch_columns(const store::DataDir& dir, MetadataCache& cache,
                                                       const connections::Connection& connection,
                                                       std::string_view table) {
    const auto at = columns_key(connection, table);
    if (!at) return std::vector<ColumnInfo>{};
    const std::string& name = at->table;
    const std::string& key = at->catalog;

    auto cached = cached_table_columns(dir, cache, key, name);
    if (!cached) return fail(cached.error());
    // Tested for presence, not for content: a stored list that is empty is still an answer. Only a
    // table that is listed and has no stored list goes on to the query.
    if (cached->columns) return std::move(*cached->columns);
    if (!cached->listed) return std::vector<ColumnInfo>{};

    // Only names made of plain characters reach a statement's text; the Fusion statement binds it.
    std::string sql(text::kFusionColumnsSql);
    std::vector<query::QueryParam> params;
    // On this branch a name that is not plain, or a schema that can't be had, ends the call before
    // any statement is run.
    if (connection.kind == connections::value::kAtp) {
        auto plain = query::plain_oracle_name(name);
        if (!plain) return fail(plain.error());
        auto schema = catalog_schema(connection);
        if (!schema) return fail(schema.error());
        sql = atp_columns_sql(*schema, *plain);
    } else {
        params.push_back({std::string(text::kTableBind), name, "STRING", std::nullopt});
    }
    log::line("metadata", "fetching columns of {} from {}", name, connection.nickname);

    auto result = query::run_query({.connection = connection,
                                    .sql = std::move(sql),
                                    .params = std::move(params),
                                    .offset = 0,
                                    .page_size = -1,
                                    .max_rows = kColumnRowCap});
    if (!result) return fail(result.error());
    std::vector<ColumnInfo> columns;
    for (std::size_t row = 0; row < result->rows.size(); ++row)
        if (auto column = column_info_from_row(*result, row)) columns.push_back(std::move(*column));
    // Stable, so columns with equal positions keep the order of the rows: positions 3, unknown, 1,
    // unknown become 1, 3 and then the two unknown ones as they came.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const ColumnInfo& a, const ColumnInfo& b) { return a.sequence < b.sequence; });
    log::line("metadata", "{} columns for {} in {}ms", columns.size(), name, result->duration_ms);

    auto file = catalog_file_path(dir, key);
    if (!file) return fail(file.error());
    // The result has two layers, and a failure in either makes the whole call fail, although the
    // columns were already fetched.
    auto stored = store_table_columns(dir, cache, key, name, columns, *file);
    if (!stored) return fail(stored.error());
    if (!*stored) return fail(stored->error());
    return columns;
}

// An empty list and none mean different things to the caller: the first is the final answer, the
// second says that metadata_fetch_columns has to be called.
std::optional<std::vector<ColumnInfo>> columns_in_memory(MetadataCache& cache,
                                                         const connections::Connection& connection,
                                                         std::string_view table) {
    const auto at = columns_key(connection, table);
    if (!at) return std::vector<ColumnInfo>{};
    // A legacy catalog moved in meanwhile never replaces a key whose columns are stored: the list stands.
    std::lock_guard lock(cache.mutex);
    const auto entry = cache.catalogs.find(at->catalog);
    if (entry == cache.catalogs.end()) return std::nullopt;
    const auto& tables = entry->second->catalog.columns.tables;
    const auto found = tables.find(at->table);
    if (found == tables.end()) return std::nullopt;
    // The copy is made while the lock is still held, so the caller's list doesn't depend on later
    // changes to the cache.
    return found->second;
}

Result<std::vector<ColumnInfo>> metadata_columns(const store::DataDir& dir, MetadataCache& cache,
                                                 const std::optional<std::string>& connection_id,
                                                 const std::string& table) {
    auto connection = command_connection(dir, connection_id);
    if (!connection) return fail(connection.error());
    return metadata_fetch_columns(dir, cache, *connection, table);
}

}  // namespace qv::metadata
