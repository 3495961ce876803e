// query/records.hpp — the records one query run takes and gives: the bind parameter `QueryParam` as the
// page sends it, the in-memory `QueryRequest`, the page of results `QueryResult` and its `ColumnMeta`.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "connections/records.hpp"
#include "core/json/record.hpp"
#include "core/json/writer.hpp"

namespace qv::query {

struct QueryParam {
    std::string name;        // as the user wrote it, with or without the leading ":"
    std::string value;       // always text
    std::string param_type;  // "NUMBER" and "DATE" are recognised; anything else binds as text
    std::optional<std::string> format;

    static constexpr std::string_view json_name = "QueryParam";
    static constexpr auto json_fields() {
        // As an array all four values must be given; as an object `format` may be left out.
        return std::tuple{
            json::required("name", &QueryParam::name),
            json::required("value", &QueryParam::value),
            json::required("paramType", &QueryParam::param_type),
            json::optional("format", &QueryParam::format),
        };
    }
    bool operator==(const QueryParam&) const = default;
};

// The kind of value a column holds.
namespace family {
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kNumber = "number";
inline constexpr std::string_view kDate = "date";
inline constexpr std::string_view kTimestamp = "timestamp";
inline constexpr std::string_view kInterval = "interval";
inline constexpr std::string_view kLob = "lob";
inline constexpr std::string_view kBinary = "binary";
inline constexpr std::string_view kOther = "other";
}  // namespace family

struct ColumnMeta {
    std::string name;        // the key of the column's cells in the row objects
    std::string family;      // one of the words of `family`
    std::string type_label;  // "UNKNOWN" when nothing is known
    std::optional<std::int64_t> type_code;
    std::optional<std::string> type_name;
    std::optional<std::int64_t> max_len;

    static constexpr std::string_view json_name = "ColumnMeta";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("name", &ColumnMeta::name),
            json::required("family", &ColumnMeta::family),
            json::required("typeLabel", &ColumnMeta::type_label),
            json::optional("typeCode", &ColumnMeta::type_code),
            json::optional("typeName", &ColumnMeta::type_name),
            json::optional("maxLen", &ColumnMeta::max_len),
        };
    }
    bool operator==(const ColumnMeta&) const = default;
};

// One row: the cell of each column, by position in `QueryResult::columns`; null when the cell has no
// value (or the row had no such name). Columns that share a name hold the same cell, and the row is
// written with that name once.
using Row = std::vector<std::optional<std::string>>;

struct QueryResult {
    std::vector<std::string> columns;  // always `column_names(column_meta)`
    std::vector<ColumnMeta> column_meta;
    std::vector<Row> rows;
    std::uint64_t row_count = 0;
    std::uint32_t max_rows = 0;  // the size of a full page of this run
    std::uint64_t duration_ms = 0;

    // The cell under `name` in row `row`: none when no column has that name or the cell is null.
    const std::optional<std::string>* cell(std::size_t row, std::string_view name) const;
};

// One page of a statement to run (never serialised). The connection is borrowed for the run.
struct QueryRequest {
    const connections::Connection& connection;
    std::string sql;
    std::vector<QueryParam> params;
    std::int64_t offset = 0;
    std::int64_t page_size = -1;  // -1: no page size given
    std::uint32_t max_rows = 0;   // the caller's row cap
};

// Row caps of the callers.
inline constexpr std::uint32_t kEditorRowCap = 20;

std::vector<std::string> column_names(const std::vector<ColumnMeta>& columns);
// The column for a bare name: family "other", label "UNKNOWN", nothing else known.
ColumnMeta unknown_column_meta(std::string name);

// The reply of `execute_sql`: one compact object, keys `columns`, `columnMeta`, `rows`, `rowCount`,
// `maxRows`, `durationMs`; each row an object of cell texts or nulls.
void write_json(json::Writer& w, const QueryResult& result);

}  // namespace qv::query
