/*
 * Answers a SELECT one page at a time. The first call checks the arguments, the connection and the
 * statement, runs the statement from offset 0 and, if rows remain, stores it with its binds as a
 * cursor. A later call runs the stored statement again from the stored offset, then moves the
 * cursor on or closes it. Both paths fetch one row beyond the page to learn whether more follow.
 */
#include "mcp/tools/data/sql_tools.hpp"

#include <optional>
#include <utility>

#include "core/json/errors.hpp"
#include "mcp/router_state.hpp"
#include "mcp/tools/activity.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/data/cursor_store.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "mcp/tools/data/sql_page.hpp"
#include "mcp/tools/gate.hpp"

namespace qv::mcp {

namespace {

constexpr std::uint32_t kDefaultPageRows = 200;
constexpr std::uint32_t kMostPageRows = 5000;

ToolOutcome page_answer(const connections::Connection& connection, const query::QueryResult& page, bool has_more,
                        std::uint64_t offset, const std::optional<std::string>& cursor) {
    return ToolAnswer::written(sql_page_text(connection, page, has_more, offset, cursor));
}

// Cuts a page that came back with its look-ahead row to `page_size` rows; true when more rows follow.
bool drop_look_ahead(query::QueryResult& page, std::uint32_t page_size) {
    // With a page size of 200 the fetch asks for 201 rows: 201 back are cut to 200 and more
    // follow, while exactly 200 back are the last page, so no empty page is offered after it.
    if (page.row_count <= page_size) return false;
    page.rows.keep_first(page_size);
    page.row_count = page_size;
    return true;
}

}  // namespace

// run_sql_tool runs the text that comes out of here, not the raw argument.
std::expected<std::string, ToolError> not_read_only_error(Result<std::string> checked) {
    if (checked) return std::move(*checked);
    return std::unexpected(ToolError{"not_read_only", std::move(checked.error()), std::string(text::kNotReadOnlyHint)});
}

boost::asio::awaitable<std::expected<query::QueryResult, ToolError>> run_sql_with_activity(
    McpBackend& backend, std::string_view tool, const connections::Connection& connection, std::string statement,
    std::vector<query::QueryParam> binds, std::uint64_t offset, std::uint32_t fetch) {
    // Reads the statement before the backend call below moves it away; in the other order the
    // activity would be given a moved-from string.
    ActivityCall activity(backend, std::string(tool), connection.nickname, statement);
    // Made before the co_await (see `await_remote`); a call abandoned meanwhile ends here, without a closing event.
    auto remote = await_remote(backend.run_report_sql(connection, std::move(statement), std::move(binds),
                                                      static_cast<std::int64_t>(offset), fetch, fetch));
    auto page = co_await std::move(remote);
    if (!page) {
        // Reads the error text before the return below moves it out.
        activity.failed(page.error());
        co_return std::unexpected(ToolError{"query_failed", std::move(page.error()), std::nullopt});
    }
    activity.finished(page->row_count);  // the look-ahead row included
    co_return std::move(*page);
}

boost::asio::awaitable<ToolOutcome> run_sql_tool(const ToolContext& context, const boost::json::object& arguments) {
    auto name = require_string_arg(arguments, "connection");
    if (!name) co_return std::unexpected(std::move(name.error()));
    auto sql = require_string_arg(arguments, "sql");
    if (!sql) co_return std::unexpected(std::move(sql.error()));
    const auto page_size = int_arg(arguments, "max_rows", kDefaultPageRows, kMostPageRows);
    if (!page_size) co_return std::unexpected(page_size.error());
    auto binds = parse_binds(arguments);
    if (!binds) co_return std::unexpected(std::move(binds.error()));
    auto connection = resolve_tool_connection(context, *name, "data");
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    std::vector<std::string> bind_values;
    for (const auto& bind : *binds)
        bind_values.push_back(bind.value);
    auto statement = not_read_only_error(check_select_sql(*sql, bind_values));
    if (!statement) co_return std::unexpected(std::move(statement.error()));

    // The statement and binds are passed without a move, because opening the cursor below still
    // needs them.
    auto page =
        co_await run_sql_with_activity(*context.backend, "run_sql", *connection, *statement, *binds, 0, *page_size + 1);
    if (!page) co_return std::unexpected(std::move(page.error()));
    std::optional<std::string> cursor;
    const bool has_more = drop_look_ahead(*page, *page_size);
    if (has_more)
        cursor = context.shared->cursors.open(connection->id, std::move(*statement), std::move(*binds), *page_size);
    co_return page_answer(*connection, *page, has_more, 0, cursor);
}

boost::asio::awaitable<ToolOutcome> fetch_rows_tool(const ToolContext& context, const boost::json::object& arguments) {
    auto id = require_string_arg(arguments, "cursor");
    if (!id) co_return std::unexpected(std::move(id.error()));
    auto cursor = context.shared->cursors.resume(*id);
    if (!cursor)
        co_return std::unexpected(
            ToolError{"unknown_cursor", "no open cursor " + json::debug_quoted(*id), std::string(text::kCursorHint)});
    // By its id only: a connection whose name happens to equal that id must not take the cursor over.
    auto connection = resolve_tool_connection(context, cursor->connection, "data", ConnectionMatch::IdOnly);
    if (!connection) co_return std::unexpected(std::move(connection.error()));

    // No check runs here: the stored statement is the text run_sql_tool got back from its check,
    // so only checked text may be put in a cursor.
    auto page = co_await run_sql_with_activity(*context.backend, "fetch_rows", *connection, std::move(cursor->sql),
                                               std::move(cursor->binds), cursor->offset, cursor->page_size + 1);
    // Leaves before the cursor is moved or closed, so a failed page does not advance the offset.
    if (!page) co_return std::unexpected(std::move(page.error()));
    const bool has_more = drop_look_ahead(*page, cursor->page_size);
    // The offset grows by the page size, not by the rows fetched: from offset 200 with pages of
    // 200, 201 rows back move it to 400, and the look-ahead row is read again as the next page's
    // first.
    if (has_more)
        context.shared->cursors.move_to(*id, cursor->offset + cursor->page_size);
    else
        context.shared->cursors.close(*id);
    co_return page_answer(*connection, *page, has_more, cursor->offset,
                          has_more ? std::optional<std::string>(*id) : std::nullopt);
}

}  // namespace qv::mcp
