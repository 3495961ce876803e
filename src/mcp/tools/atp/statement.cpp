/*
 * Sends one SQL statement to the service and turns its answer into text, integers or JSON for the
 * tools. A tool first has its names checked and quoted, builds the statement, and passes it to
 * run_atp_statement, which records the call as an activity and folds failures into a ToolError.
 * From the rows that come back, single cells are read by key, or whole pages are written as JSON
 * with each row's members sorted. That writer serves both the direct text answer and the route
 * through parsed values, so the two agree on member order and repeated keys.
 */
#include "mcp/tools/atp/statement.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/json/json.hpp"

#include "core/unicode/text.hpp"
#include "mcp/tools/activity.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

namespace {

constexpr std::string_view kMoreThanOneStatement = "the service ran more than one statement";

// Strict reading of a whole number: "+12" gives 12 and "-7" gives -7, while "", "-", "12a" and
// 9223372036854775808, one above the 64-bit maximum, give nothing. The plus is removed by hand
// because std::from_chars does not accept one.
std::optional<std::int64_t> integer_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text == "-") return std::nullopt;
    for (std::size_t i = text.front() == '-' ? 1 : 0; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Failures come in two kinds. `atp_failed` means there was no usable answer, either because the
// request failed or because more than one statement ran; `sql_error` means the service answered
// with an error for the statement, and it carries a hint.
boost::asio::awaitable<ToolResult<query::OrdsAnswer>> run_atp_statement(McpBackend& backend, std::string_view tool,
                                                                        const connections::Connection& connection,
                                                                        std::string statement) {
    // Has to come before the request, which moves `statement` away. From here each way out tells
    // the activity how the call ended.
    ActivityCall activity(backend, std::string(tool), connection.nickname, statement);
    auto remote = await_remote(backend.ords_sql_request(connection, std::move(statement)));
    auto answer = co_await std::move(remote);
    if (!answer) {
        // The activity gets the message before the next line moves it into the ToolError; swapped,
        // it would record a moved-from string. The same order is kept for the SQL error below.
        activity.failed(answer.error());
        co_return std::unexpected(ToolError{"atp_failed", std::move(answer.error()), std::nullopt});
    }
    // Checked before the error and the rows, because with several statements it would be unclear
    // which one they belong to.
    if (answer->statement_count > 1) {
        activity.failed(kMoreThanOneStatement);
        co_return std::unexpected(ToolError{"atp_failed", std::string(kMoreThanOneStatement), std::nullopt});
    }
    if (answer->error) {
        activity.answered(0, *answer->error);
        co_return std::unexpected(ToolError{"sql_error", std::move(*answer->error), std::string(kSqlErrorHint)});
    }
    activity.answered(answer->items.size(), std::nullopt);
    co_return std::move(*answer);
}

ToolResult<std::string> check_oracle_name_arg(std::string_view value, std::string_view argument) {
    auto name = query::plain_oracle_name(value);
    if (name) return std::move(*name);
    return std::unexpected(invalid_arguments_error(
        "`" + std::string(argument) + "` must be a plain Oracle name (letters, digits, _ $ # and % as a wildcard)"));
}

// Doubles each single quote, so O'BRIEN becomes O''BRIEN and stays inside its literal. The
// enclosing quotes are not added; the caller writes them around the result.
std::string sql_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

// A missing field and a cell without a text form both give an empty string, so callers cannot tell
// them from a field that is really empty.
std::string row_field_text(const query::OrdsItems& rows, std::size_t row, std::string_view key) {
    const auto value = rows.find(row, key);
    if (!value) return {};
    return std::string(query::atp_cell_text(*value).value_or(std::string_view()));
}

// Accepts a JSON number or a string holding one, so 42 and " 42 " both give 42. Other kinds, and a
// missing field, give nothing.
std::optional<std::int64_t> row_field_integer(const query::OrdsItems& rows, std::size_t row, std::string_view key) {
    const auto value = rows.find(row, key);
    if (!value) return std::nullopt;
    if (value->kind == query::JsonKind::Number) {
        // A number token with a sign only in front: "4.0" and "1e3" are not integers here.
        if (value->text.starts_with('+')) return std::nullopt;
        return integer_text(value->text);
    }
    if (value->kind == query::JsonKind::String) return integer_text(unicode::trim_white_space(value->text));
    return std::nullopt;
}

namespace {

void write_row_value(json::Writer& w, const query::OrdsValue& value) {
    switch (value.kind) {
        case query::JsonKind::Null:
            return w.null();
        case query::JsonKind::String:
            return w.string(value.text);
        case query::JsonKind::Array:
        case query::JsonKind::Object:
            // Rare: nested values are parsed so their objects' members come out in key order too.
            if (const auto parsed = json::parse_value_text(value.text)) return json::write_json_sorted(w, *parsed);
            return w.raw(value.text);
        // Numbers and booleans are copied as the service wrote them, so a number loses no digits
        // by passing through a floating-point type.
        default:
            return w.raw(value.text);
    }
}

}  // namespace

// Writes at most `count` rows as an array, with each object's members in byte order of their keys:
// {"b":1,"a":2} comes out as {"a":2,"b":1}. Keys are sorted and escaped once for the whole page,
// and each row then only looks up which of them it has.
void write_rows(json::Writer& w, const query::OrdsItems& rows, std::size_t count) {
    using KeyId = query::OrdsItems::KeyId;
    // Every key the rows use, in byte order, written once as a quoted key.
    std::vector<KeyId> order(rows.key_count());
    for (KeyId k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&](KeyId a, KeyId b) { return rows.key_name(a) < rows.key_name(b); });
    std::vector<std::string> quoted(order.size());
    std::size_t key_bytes = 0;
    for (KeyId k = 0; k < quoted.size(); ++k) {
        json::append_escaped(quoted[k], rows.key_name(k));
        key_bytes += quoted[k].size() + 4;  // with the colon, a comma and a string's quotes
    }
    // Room for every row as it came; escapes may add a little.
    w.reserve(w.text().size() + rows.text_bytes() + std::min(count, rows.size()) * (key_bytes + 2));
    // The member that holds each key in the row being written; a later member of the same key wins.
    constexpr std::size_t kAbsent = SIZE_MAX;
    // Indexed by key id, while `order` lists the ids in the order to write them. It is shared by
    // all rows, so it must be all kAbsent when a row starts.
    std::vector<std::size_t> member_of(order.size(), kAbsent);

    w.begin_array();
    for (std::size_t i = 0; i < count && i < rows.size(); ++i) {
        if (!rows.is_object(i)) {
            write_row_value(w, rows.value(i));
            continue;
        }
        const std::size_t members = rows.member_count(i);
        for (std::size_t m = 0; m < members; ++m)
            member_of[rows.member_key_id(i, m)] = m;
        w.begin_object();
        for (const KeyId key : order) {
            if (member_of[key] == kAbsent) continue;
            w.raw_key(quoted[key]);
            write_row_value(w, rows.member_value(i, member_of[key]));
            // Clears the slot for the next row. `order` holds each key id, so every slot the row
            // filled is visited and none carries over into a row that lacks the key.
            member_of[key] = kAbsent;
        }
        w.end_object();
    }
    w.end_array();
}

// Goes through the written text instead of converting the rows itself, so the rules of write_rows
// on order and repeated keys hold here too. A `count` above the number of rows simply gives them
// all.
boost::json::array row_values(const query::OrdsItems& rows, std::size_t count) {
    json::Writer w;
    write_rows(w, rows, count);
    return std::move(json::parse_value_text(w.text())->as_array());
}

}  // namespace qv::mcp
