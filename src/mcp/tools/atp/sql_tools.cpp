// atp_run_sql, atp_search_tables and atp_describe_table: one statement each, through the connection
// gate with the role "atp" first, then the argument that goes into the statement.
#include <algorithm>
#include <boost/json/object.hpp>
#include <string>
#include <utility>

#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/atp/atp_tools.hpp"
#include "mcp/tools/atp/statement.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "mcp/tools/gate.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

namespace js = boost::json;

namespace {

constexpr std::uint32_t kDefaultRows = 200;
constexpr std::uint32_t kMostRows = 5000;
constexpr std::uint32_t kDefaultTables = 100;
constexpr std::uint32_t kMostTables = 500;
constexpr std::string_view kReadOnlyHint =
    "atp_run_sql only runs SELECT statements; nothing else is possible through this server";

// The answer of atp_run_sql, written straight from the rows (a page can be megabytes): members in key
// order, the first `kept` rows.
std::string run_sql_answer_text(const connections::Connection& connection, const query::OrdsAnswer& answer,
                                std::size_t kept, bool has_more) {
    // The writer puts members out in the order of these calls, so the alphabetical order of the
    // keys is kept by hand.
    json::Writer w;
    w.begin_object();
    w.key("columns");
    w.begin_array();
    // The column names keep the order of the answer, while write_rows sorts the members of each
    // row, so this list is where a reader finds the column order.
    for (const auto& name : answer.columns)
        w.string(name);
    w.end_array();
    w.key("connection");
    w.string(connection.nickname);
    w.key("has_more");
    w.boolean(has_more);
    w.key("row_count");
    w.unsigned_integer(kept);
    w.key("rows");
    // `kept` must be the same number as in `row_count` above, or the answer would contradict
    // itself; the row fetched only to detect more is dropped here.
    write_rows(w, answer.items, kept);
    w.key("schema");
    w.string(connection.atp_schema);
    w.end_object();
    return w.take();
}

}  // namespace

// The gate comes first in each of these tools, so a connection that is unknown or of the wrong
// kind is refused before the other arguments are looked at.
ToolResult<connections::Connection> atp_connection(const ToolContext& context, const js::object& arguments) {
    auto name = require_string_arg(arguments, "connection");
    if (!name) return std::unexpected(std::move(name.error()));
    return resolve_tool_connection(context, *name, "atp");
}

// The connection's own schema passes through the same name check as a given owner, so a schema
// that is not a plain name is refused too, and the message names `owner` although the caller sent
// none.
ToolResult<std::string> atp_owner_arg(const js::object& arguments, const connections::Connection& connection) {
    const auto owner = optional_string_arg(arguments, "owner");
    return check_oracle_name_arg(owner ? *owner : connection.atp_schema, "owner");
}

// Both parameters are references and the coroutine's body starts only when it is awaited, so the
// caller must keep them alive until then and until it finishes. The same holds for the other
// tools.
boost::asio::awaitable<ToolOutcome> atp_run_sql_tool(const ToolContext& context, const js::object& arguments) {
    auto connection = atp_connection(context, arguments);
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    auto sql = require_string_arg(arguments, "sql");
    if (!sql) co_return std::unexpected(std::move(sql.error()));
    // Must stay ahead of the statement below, which is built from the text this check returns and
    // not from the `sql` argument as sent.
    auto checked = check_select_sql(*sql);
    if (!checked)
        co_return std::unexpected(ToolError{"not_read_only", std::move(checked.error()), std::string(kReadOnlyHint)});
    const auto max_rows = int_arg(arguments, "max_rows", kDefaultRows, kMostRows);
    if (!max_rows) co_return std::unexpected(max_rows.error());

    // One row above the cap is requested, so a cap of 200 asks for 201. The cap is widened to 64
    // bits before the addition.
    auto answer = co_await run_atp_statement(*context.backend, "atp_run_sql", *connection,
                                             query::paged_sql(*checked, 0, std::int64_t{*max_rows} + 1));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // Two signs of more rows: the extra row arrived, or the service says so itself. The second
    // covers a service that stops early: 120 rows under a cap of 200 with its flag set still
    // report more.
    const bool has_more = answer->items.size() > *max_rows || answer->has_more;
    const std::size_t kept = std::min<std::size_t>(answer->items.size(), *max_rows);
    // Hands over finished text instead of a js::value, which spares building a tree of values for
    // a large page.
    co_return ToolAnswer::written(run_sql_answer_text(*connection, *answer, kept, has_more));
}

boost::asio::awaitable<ToolOutcome> atp_search_tables_tool(const ToolContext& context, const js::object& arguments) {
    auto connection = atp_connection(context, arguments);
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    auto pattern_text = require_string_arg(arguments, "pattern");
    if (!pattern_text) co_return std::unexpected(std::move(pattern_text.error()));
    // The pattern takes the same check as a name, which lets `%` through. An underscore passes as
    // well, and LIKE reads it as any one character: ORDER_LINE also matches ORDERXLINE.
    auto pattern = check_oracle_name_arg(*pattern_text, "pattern");
    if (!pattern) co_return std::unexpected(std::move(pattern.error()));
    const auto limit = int_arg(arguments, "limit", kDefaultTables, kMostTables);
    if (!limit) co_return std::unexpected(limit.error());
    // "all" in any letter case, exactly as sent, searches every schema; " all" is a schema named ALL.
    const auto given = optional_string_arg(arguments, "owner");
    const bool every_schema = given && equal_ignoring_ascii_case(*given, "all");
    // Also the value echoed as `owner` in the answer when every schema is searched; otherwise the
    // checked name replaces it.
    std::string owner = "ALL";
    if (!every_schema) {
        auto checked = check_oracle_name_arg(given ? *given : connection->atp_schema, "owner");
        if (!checked) co_return std::unexpected(std::move(checked.error()));
        owner = std::move(*checked);
    }
    // Left out altogether for every schema, since comparing with 'ALL' would look for a schema of
    // that name. Otherwise it ends in "and " so that the table_name condition can follow.
    const std::string owner_clause = every_schema ? "" : "owner = '" + sql_quoted(owner) + "' and ";
    std::string statement = "select owner, table_name, num_rows from all_tables where " + owner_clause +
                            "table_name like '" + sql_quoted(*pattern) + "' order by owner, table_name fetch first " +
                            std::to_string(*limit) + " rows only";

    auto answer = co_await run_atp_statement(*context.backend, "atp_search_tables", *connection, std::move(statement));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    js::object out;
    out["connection"] = connection->nickname;
    // Unlike atp_run_sql, no extra row is requested, so a count equal to the limit may mean that
    // further tables were cut off. No match is a normal answer with a count of 0, not an error.
    out["count"] = answer->items.size();
    out["owner"] = owner;
    out["tables"] = row_values(answer->items, answer->items.size());
    co_return js::value(std::move(out));
}

boost::asio::awaitable<ToolOutcome> atp_describe_table_tool(const ToolContext& context, const js::object& arguments) {
    auto connection = atp_connection(context, arguments);
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    auto table_text = require_string_arg(arguments, "table");
    if (!table_text) co_return std::unexpected(std::move(table_text.error()));
    auto table = check_oracle_name_arg(*table_text, "table");
    if (!table) co_return std::unexpected(std::move(table.error()));
    auto owner = atp_owner_arg(arguments, *connection);
    if (!owner) co_return std::unexpected(std::move(owner.error()));
    // Compares with `=`, so a `%` that the name check lets through is an ordinary character here
    // and not a wildcard. Ordering by column_id gives the columns in the table's own order.
    std::string statement =
        "select column_name, data_type, data_length, nullable from all_tab_columns where owner = '" +
        sql_quoted(*owner) + "' and table_name = '" + sql_quoted(*table) + "' order by column_id";

    auto answer = co_await run_atp_statement(*context.backend, "atp_describe_table", *connection, std::move(statement));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    const std::string object = *owner + "." + *table;
    // The view returns no rows both for a table that does not exist and for one the credentials
    // cannot see. The two look alike from here, so the message speaks only of visibility.
    if (answer->items.empty())
        co_return std::unexpected(ToolError{"unknown_table", "no table " + object + " is visible to this connection",
                                            "call atp_search_tables to find its owner, or check the name's spelling"});
    // Members are added in key order, as in the other answers.
    js::object out;
    out["columns"] = row_values(answer->items, answer->items.size());
    out["connection"] = connection->nickname;
    out["table"] = object;
    co_return js::value(std::move(out));
}

}  // namespace qv::mcp
