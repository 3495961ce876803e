// mcp/tools/atp/statement.hpp — how the Autonomous Database tools reach the database: one statement per
// ORDS call, each reported to the window, the database's refusal told apart from a failed call; the
// check every name passes before it is spliced into a statement; the readers of answer row fields.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/json/writer.hpp"
#include "mcp/backend.hpp"
#include "mcp/tool_call.hpp"
#include "query/ords_answer.hpp"

namespace qv::mcp {

inline constexpr std::string_view kSqlErrorHint =
    "the statement reached the database and was rejected by it \u2014 check names and syntax";

// Runs one statement through `ords_sql_request` between a started and a closing activity event. A call
// that fails on its way is `atp_failed` (its text as message); the database's refusal is `sql_error`
// with its text; an answer of more than one statement is `atp_failed` too, since only the first would
// be read. The answer given back never carries an error.
boost::asio::awaitable<ToolResult<query::OrdsAnswer>> run_atp_statement(McpBackend& backend, std::string_view tool,
                                                                        const connections::Connection& connection,
                                                                        std::string statement);

// The value trimmed and upper-cased when it is a plain Oracle name (ASCII letters, digits, _ $ # and %);
// otherwise `invalid_arguments` naming the argument.
ToolResult<std::string> check_oracle_name_arg(std::string_view value, std::string_view argument);

// A text between single quotes in SQL, its quotes doubled. Checked names come out unchanged.
std::string sql_quoted(std::string_view text);

// A row field as text: absent and null give "", a string itself, anything else its compact JSON.
std::string row_field_text(const query::OrdsItems& rows, std::size_t row, std::string_view key);

// A row field as a signed 64-bit integer: a JSON integer, or a string of an optional sign and digits
// (blanks around allowed); none for anything else or a value out of range.
std::optional<std::int64_t> row_field_integer(const query::OrdsItems& rows, std::size_t row, std::string_view key);

// The first `count` rows as a JSON array: each object with its members in byte order of their keys (a key
// given twice once, with its last value), strings re-escaped, numbers and booleans as the service wrote
// them, a nested array or object with its own objects' members in key order.
void write_rows(json::Writer& w, const query::OrdsItems& rows, std::size_t count);
// The same rows as a value, for answers built as one.
boost::json::array row_values(const query::OrdsItems& rows, std::size_t count);

}  // namespace qv::mcp
