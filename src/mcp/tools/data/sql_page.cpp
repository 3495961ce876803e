/*
 * Turns one page of query results into JSON text in a single forward pass. The distinct column
 * names are sorted and their keys escaped once up front, so that each row only looks up its cells
 * and copies finished keys. Cells are first spread into slots by column index, then written in the
 * sorted order of names.
 */
#include "mcp/tools/data/sql_page.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json/writer.hpp"

namespace qv::mcp {

namespace {

// Each distinct column name once, at its first column, in byte order of the name; with its quoted key.
struct SortedColumn {
    std::size_t index;
    std::string key;
};

std::vector<SortedColumn> sorted_distinct_columns(const std::vector<std::string>& columns) {
    std::vector<std::size_t> firsts;
    std::unordered_map<std::string_view, std::size_t> seen;
    // The map's views point into `columns`, which must stay unchanged meanwhile. `emplace` refuses
    // a name already present, so the first index wins: for {"b", "a", "b"} `firsts` is {0, 1}, and
    // sorting by name makes it {1, 0}.
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (seen.emplace(columns[k], k).second) firsts.push_back(k);
    std::sort(firsts.begin(), firsts.end(), [&](std::size_t a, std::size_t b) { return columns[a] < columns[b]; });
    std::vector<SortedColumn> sorted;
    sorted.reserve(firsts.size());
    for (const std::size_t k : firsts) {
        std::string key;
        json::append_escaped(key, columns[k]);
        sorted.push_back({k, std::move(key)});
    }
    return sorted;
}

}  // namespace

std::string sql_page_text(const connections::Connection& connection, const query::QueryResult& page, bool has_more,
                          std::uint64_t offset, const std::optional<std::string>& cursor) {
    const auto& rows = page.rows;
    const auto sorted = sorted_distinct_columns(page.columns);
    json::Writer w;
    // Room for the cells' texts with their quotes and keys; escapes may add a little.
    std::size_t keys = 0;
    for (const auto& column : sorted)
        keys += column.key.size() + 2;
    std::size_t cells = 0;
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t k = 0, n = rows.cell_count(row); k < n; ++k)
            cells += rows.cell(row, k).value.value_or("").size() + 2;
    // An estimate only: the 4 per column leaves room for a `null`, which the cell sum counts as an
    // empty text.
    w.reserve(256 + cells + rows.size() * (keys + 4 * sorted.size() + 2));

    // Key order is kept by hand here, so a new member must go in at its alphabetical place.
    w.begin_object();
    w.key("columns");
    w.begin_array();
    for (const auto& column : page.column_meta) {
        w.begin_object();
        w.key("name");
        w.string(column.name);
        w.key("type");
        w.string(column.type_label);
        w.end_object();
    }
    w.end_array();
    w.key("connection");
    w.string(connection.nickname);
    w.key("cursor");
    if (cursor)
        w.string(*cursor);
    else
        w.null();
    w.key("duration_ms");
    w.unsigned_integer(page.duration_ms);
    w.key("has_more");
    w.boolean(has_more);
    w.key("offset");
    w.unsigned_integer(offset);
    w.key("row_count");
    w.unsigned_integer(page.row_count);
    w.key("rows");
    w.begin_array();
    std::vector<std::optional<std::string_view>> cells_of_row(page.columns.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The slots are reused between rows; without this reset a cell the row lacks would show an
        // earlier row's value.
        std::fill(cells_of_row.begin(), cells_of_row.end(), std::nullopt);
        for (std::size_t k = 0, n = rows.cell_count(row); k < n; ++k) {
            const auto cell = rows.cell(row, k);
            // A cell names its own column, so `k` is no column index; one beyond the page's
            // columns is dropped.
            if (cell.column < cells_of_row.size()) cells_of_row[cell.column] = cell.value;
        }
        w.begin_object();
        for (const auto& column : sorted) {
            w.raw_key(column.key);
            if (const auto& value = cells_of_row[column.index])
                w.string(*value);
            else
                w.null();
        }
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.take();
}

}  // namespace qv::mcp
