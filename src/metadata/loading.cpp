/*
 * Builds a fresh catalog out of one dictionary query. `load_metadata` settles the connection, its
 * key and the statement before it queries, then turns each row into a table through
 * `table_meta_from_row`, which reads its cells with `row_text`. The catalog is stored last, so a
 * load that fails earlier does not touch what is stored under the key.
 */
#include "metadata/loading.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/json/errors.hpp"
#include "core/log/log.hpp"
#include "core/unicode/text.hpp"
#include "metadata/catalog_store.hpp"
#include "query/run.hpp"
#include "query/sql_text.hpp"

namespace qv::metadata {

namespace text {

std::string no_dictionary(std::string_view nickname) {
    return std::string(nickname) + " connections have no data dictionary to load.";
}

std::string atp_no_rows(std::string_view atp_schema) {
    return "ALL_TABLES returned no rows for schema " + std::string(atp_schema) +
           " \u2014 check the schema name on this connection.";
}

std::string unusable_schema(std::string_view atp_schema) {
    return json::debug_quoted(atp_schema) +
           " is not a usable schema name \u2014 check the Schema field on this connection.";
}

}  // namespace text

namespace {

// The four-iterator `std::equal` compares lengths too, so "NAME" does not match "NAMES". Only A to
// Z are folded; other bytes must be identical, whatever the locale.
bool ascii_iequals(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string row_text(const query::QueryResult& result, std::size_t row, std::string_view column) {
    const auto& names = result.columns;
    auto found = std::find(names.begin(), names.end(), column);
    if (found == names.end())
        found =
            std::find_if(names.begin(), names.end(), [&](const std::string& n) { return ascii_iequals(n, column); });
    // A missing column and a null cell both come back as empty text, so callers can't tell them
    // apart.
    if (found == names.end()) return {};
    const auto cell = result.rows.value(row, static_cast<std::size_t>(found - names.begin()));
    if (!cell) return {};
    return std::string(unicode::trim_white_space(*cell));
}

Result<std::string> catalog_schema(const connections::Connection& connection) {
    auto schema = query::plain_oracle_name(connection.atp_schema);
    // The text quotes the schema field as it was entered, not a trimmed or upper-cased form.
    if (!schema) return fail(text::unusable_schema(connection.atp_schema));
    return schema;
}

MetadataSource metadata_source(const connections::Connection& connection) {
    return {
        .connection_id = connection.id,
        .nickname = connection.nickname,
        .host = url_host(connection.base_url),
        .username = connection.username,
        .loaded_at = clock::unix_seconds(),
    };
}

std::optional<TableMeta> table_meta_from_row(const query::QueryResult& result, std::size_t row) {
    TableMeta table;
    table.name = row_text(result, row, "TABLE_NAME");
    // `row_text` trims, so a name of nothing but white space drops the row as well.
    if (table.name.empty()) return std::nullopt;
    table.application = row_text(result, row, "APPLICATION_SHORT_NAME");
    table.description = row_text(result, row, "DESCRIPTION");
    return table;
}

// The schema goes between the quotes unescaped, so pass only what `catalog_schema` returned. The
// left join keeps tables that have no comment row; their description is null, which `row_text`
// turns into empty text. The aliases supply the column names that `table_meta_from_row` asks for.
std::string atp_tables_sql(std::string_view schema) {
    return "select t.table_name, t.owner as application_short_name, c.comments as description from all_tables t "
           "left join all_tab_comments c on c.owner = t.owner and c.table_name = t.table_name where t.owner = '" +
           std::string(schema) + "' order by t.table_name";
}

Result<MetadataStatus> load_metadata(const store::DataDir& dir, MetadataCache& cache,
                                     const std::optional<std::string>& connection_id) {
    auto connection = command_connection(dir, connection_id);
    if (!connection) return fail(connection.error());
    const std::optional<std::string> key = catalog_key(*connection);
    // Without a key there is nowhere to store a catalog, so this ends before any query is run.
    if (!key) return fail(text::no_dictionary(connection->nickname));

    const bool atp = connection->kind == connections::value::kAtp;
    std::string sql(text::kFusionTablesSql);
    if (atp) {
        auto schema = catalog_schema(*connection);
        if (!schema) return fail(schema.error());
        sql = atp_tables_sql(*schema);
    }
    const std::string_view dictionary = atp ? text::kAtpDictionary : text::kFusionDictionary;
    log::line("metadata", "loading {} from connection={} key={}", dictionary, connection->nickname, *key);

    auto result = query::run_query({.connection = *connection,
                                    .sql = std::move(sql),
                                    .params = {},
                                    .offset = 0,
                                    .page_size = -1,
                                    .max_rows = kTableRowCap});
    if (!result) return fail(result.error());

    Catalog catalog;
    catalog.tables.reserve(result->rows.size());
    // Rows without a table name are skipped, so the catalog may hold fewer tables than the result
    // has rows.
    for (std::size_t row = 0; row < result->rows.size(); ++row)
        if (auto table = table_meta_from_row(*result, row)) catalog.tables.push_back(std::move(*table));
    // Tests the tables kept, not the rows received: a result of nameless rows alone fails too, and
    // an empty catalog never replaces a stored one.
    if (catalog.tables.empty()) return fail(atp ? text::atp_no_rows(connection->atp_schema) : text::kFusionNoRows);
    log::line("metadata", "{} tables in {}ms", catalog.tables.size(), result->duration_ms);

    // Taken after the query, so `loaded_at` is the time the rows were in hand, not when the load
    // began.
    catalog.source = metadata_source(*connection);
    // The status must be worked out before the next step moves the catalog away.
    MetadataStatus status = metadata_status_of(catalog, *key);
    if (Status stored = store_catalog(dir, cache, *key, std::move(catalog)); !stored) return fail(stored.error());
    return status;
}

}  // namespace qv::metadata
