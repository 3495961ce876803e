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

// One row spelled out: the cell of each column, by position in `QueryResult::columns`; null when the
// cell has no value or the row does not carry it.
using Row = std::vector<std::optional<std::string>>;

// The rows of one page. A row carries cells for some columns, each a column's position in
// `QueryResult::columns` and a text or null; a column the row does not carry reads as null (rows of a
// report answer carry only the cells the answer gives, ORDS rows carry every column). All texts live
// in one buffer and each cell is one small entry, so a page costs little more than its text, however
// many columns it has.
class Rows {
public:
    struct Cell {
        std::uint32_t column;
        std::optional<std::string_view> value;
    };

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // The cells a row carries, in the order they were given.
    std::size_t cell_count(std::size_t row) const;
    Cell cell(std::size_t row, std::size_t k) const;
    // The text under a column; none when the cell is null or the row does not carry the column.
    std::optional<std::string_view> value(std::size_t row, std::size_t column) const;
    // The row with a cell for each of `width` columns.
    Row spelled_out(std::size_t row, std::size_t width) const;

    // The bytes of every cell's text together.
    std::size_t text_bytes() const { return text_.size(); }

    // Building, row by row. A cell for a column that the current row already carries replaces it.
    // `reserve` makes room for the cells and text to come, so a large page is not copied as it grows.
    void reserve(std::size_t cells, std::size_t text_bytes);
    void add_row();
    void add_cell(std::uint32_t column, std::optional<std::string_view> value);
    // Moves every cell to the column `to[column]`; where two cells of a row then share a column, the
    // one given later stays.
    void move_columns(const std::vector<std::uint32_t>& to);
    // Drops every row after the first `n` (nothing when there are `n` or fewer); rows can be added after.
    void keep_first(std::size_t n);

private:
    static constexpr std::uint32_t kNull = UINT32_MAX;  // the length of a null cell
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Entry {
        std::uint32_t column;
        std::uint32_t length;
        std::uint64_t offset;  // into text_
    };
    // The cell of the current row in `column`, or kNone.
    std::uint32_t current_cell(std::uint32_t column) const;

    std::string text_;
    std::vector<Entry> cells_;
    std::vector<std::uint32_t> starts_;  // the first cell of each row
    std::vector<std::uint32_t> slot_;    // building: the last cell given for each column
};

struct QueryResult {
    std::vector<std::string> columns;  // always `column_names(column_meta)`
    std::vector<ColumnMeta> column_meta;
    // Columns that share a name each have their cell; the row objects written for the page give the
    // name once, with its first column's cell.
    Rows rows;
    std::uint64_t row_count = 0;
    std::uint32_t max_rows = 0;  // the size of a full page of this run
    std::uint64_t duration_ms = 0;

    // The cell under `name` in row `row`: none when no column has that name or the cell is null.
    std::optional<std::string_view> cell(std::size_t row, std::string_view name) const;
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
