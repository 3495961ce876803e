/*
 * Answers two lookups in a connection's loaded catalog: tables that match a query, and the columns
 * of one table. Both resolve the connection through the "data" gate before they look at their
 * other arguments, then require a catalog, then ask the backend. Each step returns its own error
 * at once, so the order of the steps decides which error a call with several faults gets. The
 * catalog value from the check goes into the answer beside the rows.
 */
#include "mcp/tools/catalog/catalog_tools.hpp"

#include "core/json/errors.hpp"
#include "core/unicode/text.hpp"
#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/gate.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

constexpr std::uint32_t kDefaultSearchLimit = 25;
constexpr std::uint32_t kMaxSearchLimit = 200;

}  // namespace

js::object table_entry(const metadata::TableMeta& table) {
    return js::object{{"application", table.application}, {"description", table.description}, {"name", table.name}};
}

js::object column_info_entry(const metadata::ColumnInfo& column) {
    return js::object{{"description", column.description},
                      {"name", column.name},
                      {"position", column.sequence},
                      {"type", column.data_type}};
}

boost::asio::awaitable<ToolOutcome> search_tables_tool(const ToolContext& context, const js::object& arguments) {
    // The context and arguments are references, so the caller must keep both alive until the
    // coroutine has finished.
    auto name = require_string_arg(arguments, "connection");
    if (!name) co_return std::unexpected(name.error());
    auto connection = resolve_tool_connection(context, *name, "data");
    if (!connection) co_return std::unexpected(connection.error());
    auto query = require_string_arg(arguments, "query");
    if (!query) co_return std::unexpected(query.error());
    // The default applies when no limit is given; the maximum bounds what one call can ask of the
    // backend.
    auto limit = int_arg(arguments, "limit", kDefaultSearchLimit, kMaxSearchLimit);
    if (!limit) co_return std::unexpected(limit.error());
    auto catalog = require_catalog(context, *connection);
    if (!catalog) co_return std::unexpected(catalog.error());

    // This search returns its result directly, so the coroutine never suspends here. Finding
    // nothing is no error: the answer then has an empty `tables` array.
    auto found = context.backend->search_catalog_tables(*connection, std::move(*query), *limit);
    if (!found) co_return std::unexpected(ToolError{"store_error", std::move(found.error()), std::nullopt});
    js::array tables;
    for (const auto& table : *found)
        tables.push_back(table_entry(table));
    co_return js::value(js::object{{"catalog", std::move(*catalog)}, {"tables", std::move(tables)}});
}

boost::asio::awaitable<ToolOutcome> describe_table_tool(const ToolContext& context, const js::object& arguments) {
    auto name = require_string_arg(arguments, "connection");
    if (!name) co_return std::unexpected(name.error());
    auto connection = resolve_tool_connection(context, *name, "data");
    if (!connection) co_return std::unexpected(connection.error());
    auto table_arg = require_string_arg(arguments, "table");
    if (!table_arg) co_return std::unexpected(table_arg.error());
    // The name is normalized once and that form is used for the lookup, the error message and the
    // answer, so " ap_invoices " is looked up and reported as "AP_INVOICES". The search query
    // above gets no such treatment.
    std::string table = unicode::upper_case(unicode::trim_white_space(*table_arg));
    auto catalog = require_catalog(context, *connection);
    if (!catalog) co_return std::unexpected(catalog.error());

    auto fetch = context.backend->table_columns(*connection, table);  // made apart: see await_remote
    auto columns = co_await std::move(fetch);
    if (!columns) co_return std::unexpected(ToolError{"query_failed", std::move(columns.error()), std::nullopt});
    // An empty column list is the only sign of an unknown table, as the lookup itself succeeded.
    // This must stay apart from the failure above, because the hint sends the caller to search for
    // another name, which would not help a failed query.
    if (columns->empty())
        co_return std::unexpected(ToolError{
            "unknown_table", table + " is not in the catalog loaded for " + json::debug_quoted(connection->nickname),
            "use search_tables on the same connection to find the exact name"});
    js::array entries;
    for (const auto& column : *columns)
        entries.push_back(column_info_entry(column));
    co_return js::value(
        js::object{{"catalog", std::move(*catalog)}, {"columns", std::move(entries)}, {"table", std::move(table)}});
}

}  // namespace qv::mcp
