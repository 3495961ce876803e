// atp_get_source: one page of a stored program unit's PL/SQL source with its status and compile
// errors, and, when the page is empty, why there is no source.
#include <algorithm>
#include <array>
#include <boost/json/object.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode/text.hpp"
#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/atp/atp_tools.hpp"
#include "mcp/tools/atp/statement.hpp"

namespace qv::mcp {

namespace js = boost::json;

namespace {

// Handed to run_atp_statement with each statement, so one call of the tool opens several
// activities under this name: three for a page that is found, two when the page is empty and the
// reason is looked up.
constexpr std::string_view kTool = "atp_get_source";
// Spelled as the `type` column of all_source spells them, because the chosen text goes into the
// statements unchanged. The refusal message in source_type_arg repeats the list by hand.
constexpr std::array<std::string_view, 7> kSourceTypes = {"PACKAGE", "PACKAGE BODY", "PROCEDURE", "FUNCTION",
                                                          "TRIGGER", "TYPE",         "TYPE BODY"};
constexpr std::uint32_t kDefaultLines = 500;
constexpr std::uint32_t kMostLines = 5000;
// The bound for `from_line` is the largest 32-bit unsigned value. One past it no longer fits in 32
// bits, which is why the next line is worked out in 64.
constexpr std::uint32_t kLastLine = 4294967295U;

// The separator goes in only once there is text before it: PACKAGE and PACKAGE BODY give "PACKAGE,
// PACKAGE BODY", and a single entry comes back bare.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) {
        if (!out.empty()) out += ", ";
        out += text;
    }
    return out;
}

ToolError refusal(std::string code, std::string message, std::string_view hint) {
    return ToolError{std::move(code), std::move(message), std::string(hint)};
}

// Why the page is empty: no such object, a type it does not have, a page past the end, or a kind of
// object that keeps no source.
boost::asio::awaitable<ToolError> no_page_refusal(McpBackend& backend, const connections::Connection& connection,
                                                  const std::string& owner, const std::string& name,
                                                  const std::optional<std::string>& type, std::uint32_t from_line) {
    const std::string object = owner + "." + name;
    // all_objects is asked rather than all_source because it also lists tables, views and other
    // objects without source, which is what tells "does not exist" from "keeps no source".
    auto lookup =
        co_await run_atp_statement(backend, kTool, connection,
                                   "select object_type, status from all_objects where owner = '" + sql_quoted(owner) +
                                       "' and object_name = '" + sql_quoted(name) + "' order by object_type");
    std::vector<std::string> types;
    if (lookup)
        for (std::size_t row = 0; row < lookup->items.size(); ++row)
            types.push_back(row_field_text(lookup->items, row, "object_type"));
    // The checks run from the broadest reason to the narrowest, and each message relies on the
    // earlier ones having been ruled out. The ones below can say that the object exists because
    // this one has returned otherwise.
    if (types.empty())
        co_return refusal("unknown_object", "no object " + object + " is visible to this connection",
                          "check the name's spelling; if it lives in another schema, pass `owner` (atp_search_tables "
                          "finds tables, atp_run_sql on all_objects finds other objects)");
    // For example, asking for TRIGGER on a name that is a PACKAGE and a PACKAGE BODY is answered
    // with those two types.
    if (type && std::find(types.begin(), types.end(), *type) == types.end())
        co_return refusal("unknown_object", object + " exists but has no " + *type + "; it is: " + joined(types),
                          "drop `type`, or ask for one of the types listed in this message");
    // Reached by paging past the end: for a body of 1200 lines, `from_line` 1201 finds no rows
    // although the object and its type exist.
    if (from_line > 1) {
        const std::string what = type ? *type + " source" : "source";
        co_return refusal("unknown_object",
                          object + " has no " + what + " at or after line " + std::to_string(from_line),
                          "the previous page was the last one");
    }
    // all_objects shows the object with this very type, yet all_source gave no row for it. There
    // is no other type to suggest, so the error carries no hint.
    if (type)
        co_return ToolError{"no_source", object + " has no " + *type + " source visible to this connection",
                            std::nullopt};
    co_return refusal("no_source", object + " is a " + joined(types) + " and keeps no PL/SQL source",
                      "tables and views have no source \u2014 use atp_describe_table for their columns");
}

}  // namespace

// Trims and upper-cases first, so " package body " is accepted as PACKAGE BODY. The comparison is
// with whole entries: an empty text, a mere prefix, or two spaces between the words is refused.
ToolResult<std::string> source_type_arg(std::string_view text) {
    const std::string upper = unicode::upper_case(unicode::trim_white_space(text));
    for (const auto type : kSourceTypes)
        if (type == upper) return upper;
    return std::unexpected(invalid_arguments_error(
        "`type` must be one of PACKAGE, PACKAGE BODY, PROCEDURE, FUNCTION, TRIGGER, TYPE, TYPE BODY"));
}

// Checks all arguments before the first statement goes out, so a bad one costs no round trip. Then
// it reads the page, settles which type was found, and uses that type to ask for the status and
// the compile errors.
boost::asio::awaitable<ToolOutcome> atp_get_source_tool(const ToolContext& context, const js::object& arguments) {
    auto connection = atp_connection(context, arguments);
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    auto name_text = require_string_arg(arguments, "name");
    if (!name_text) co_return std::unexpected(std::move(name_text.error()));
    auto name = check_oracle_name_arg(*name_text, "name");
    if (!name) co_return std::unexpected(std::move(name.error()));
    auto owner = atp_owner_arg(arguments, *connection);
    if (!owner) co_return std::unexpected(std::move(owner.error()));
    std::optional<std::string> type;
    if (const auto given = optional_string_arg(arguments, "type")) {
        auto checked = source_type_arg(*given);
        if (!checked) co_return std::unexpected(std::move(checked.error()));
        type = std::move(*checked);
    }
    const auto from_line = int_arg(arguments, "from_line", 1, kLastLine);
    if (!from_line) co_return std::unexpected(from_line.error());
    const auto max_lines = int_arg(arguments, "max_lines", kDefaultLines, kMostLines);
    if (!max_lines) co_return std::unexpected(max_lines.error());

    auto& backend = *context.backend;
    // Shared by the all_source and all_errors statements, which both call the column `name`. The
    // trailing space matters, because the next clause is appended directly.
    const std::string where = "owner = '" + sql_quoted(*owner) + "' and name = '" + sql_quoted(*name) + "' ";
    const std::string type_clause = type ? "and type = '" + sql_quoted(*type) + "' " : "";
    // Asks for one row more than the page holds, so that a further page is noticed without a
    // second count: with 500 lines per page it fetches 501.
    auto page = co_await run_atp_statement(backend, kTool, *connection,
                                           "select type, line, text from all_source where " + where + type_clause +
                                               "and line >= " + std::to_string(*from_line) +
                                               " order by type, line fetch first " +
                                               std::to_string(std::uint64_t{*max_lines} + 1) + " rows only");
    if (!page) co_return std::unexpected(std::move(page.error()));
    const std::string object = *owner + "." + *name;
    auto& rows = page->items;
    if (rows.empty()) {
        auto refused = co_await no_page_refusal(backend, *connection, *owner, *name, type, *from_line);
        co_return std::unexpected(std::move(refused));
    }

    // Collects the distinct types among the fetched rows, in the order they appear. Lines of two
    // units must not be run together into one text, so more than one type ends the call.
    std::vector<std::string> types;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto text = row_field_text(rows, row, "type");
        if (std::find(types.begin(), types.end(), text) == types.end()) types.push_back(std::move(text));
    }
    if (types.size() > 1)
        co_return std::unexpected(refusal("ambiguous_object",
                                          object + " has source of more than one type: " + joined(types),
                                          "pass `type` to say which one you want"));
    // The type actually read, which also serves when the caller gave none. It refers into `types`,
    // so that vector must not change from here on; it has at least one entry because `rows` is not
    // empty.
    const std::string& found = types.front();
    const bool goes_on = rows.size() > *max_lines;
    // Leaves out the extra row, which only proves that there is more. `kept` has to be at least 1,
    // since the line number below is read from row kept - 1.
    const std::size_t kept = std::min<std::size_t>(rows.size(), *max_lines);
    std::string source;
    // The rows are joined with nothing between them, so the line breaks in the text are those the
    // rows themselves carry.
    for (std::size_t row = 0; row < kept; ++row)
        source += row_field_text(rows, row, "text");
    // A last line that cannot be read still moves the next page on by the lines kept, never back to 1.
    const auto last = row_field_integer(rows, kept - 1, "line");
    const std::int64_t last_line = last.value_or(0);
    const std::int64_t next_line = last ? *last + 1 : std::int64_t{*from_line} + static_cast<std::int64_t>(kept);

    const std::string found_where = "owner = '" + sql_quoted(*owner) + "' and ";
    // A failure here does not end the call: the source is still worth returning, and `status`
    // becomes null. The errors statement below is treated more strictly, and its failure is the
    // tool's failure.
    auto status = co_await run_atp_statement(backend, kTool, *connection,
                                             "select status from all_objects where " + found_where + "object_name = '" +
                                                 sql_quoted(*name) + "' and object_type = '" + sql_quoted(found) + "'");
    // Capped at 200 rows, so `error_count` is the number of errors returned and never goes above
    // 200, however many the object has.
    auto errors = co_await run_atp_statement(backend, kTool, *connection,
                                             "select line, position, attribute, text from all_errors where " + where +
                                                 "and type = '" + sql_quoted(found) +
                                                 "' order by sequence fetch first 200 rows only");
    if (!errors) co_return std::unexpected(std::move(errors.error()));

    // Boost.JSON objects keep insertion order, so the members are assigned in alphabetical order
    // to come out in key order. Put a new member in its alphabetical place.
    js::object out;
    out["connection"] = connection->nickname;
    out["error_count"] = errors->items.size();
    out["errors"] = row_values(errors->items, errors->items.size());
    out["from_line"] = *from_line;
    out["last_line"] = last_line;
    out["next_line"] = goes_on ? js::value(next_line) : js::value(nullptr);
    out["object"] = object;
    out["source"] = std::move(source);
    if (status && !status->items.empty())
        out["status"] = row_field_text(status->items, 0, "status");
    else
        out["status"] = nullptr;
    out["type"] = found;
    co_return js::value(std::move(out));
}

}  // namespace qv::mcp
