/*
 * Stores a page of rows in flat buffers, looks cells up in them and writes the finished result as
 * JSON. In Rows, `starts_` marks where each row begins in `cells_`, and each cell entry points to
 * its text in `text_`. Building goes through add_row and then add_cell, with `slot_` remembering
 * where each column was last stored so that a repeated column replaces its cell. move_columns and
 * keep_first rewrite these indexes together, and write_json reads the rows back through cell_count
 * and cell.
 */
#include "query/records.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/json/record_write.hpp"

namespace qv::query {

// A row ends where the next begins, and the last one ends with `cells_`: starts 0 and 2 with five
// cells give counts of 2 and 3. `row` must be below size().
std::size_t Rows::cell_count(std::size_t row) const {
    const std::size_t end = row + 1 < starts_.size() ? starts_[row + 1] : cells_.size();
    return end - starts_[row];
}

// Neither index is checked. The returned text is a view into `text_`, so adding cells later may
// leave it dangling.
Rows::Cell Rows::cell(std::size_t row, std::size_t k) const {
    const Entry& e = cells_[starts_[row] + k];
    // Null is marked by the length, which keeps it apart from an empty text of length 0.
    if (e.length == kNull) return {e.column, std::nullopt};
    return {e.column, std::string_view(text_).substr(e.offset, e.length)};
}

// The first match is enough, since building keeps at most one cell per column in a row.
std::optional<std::string_view> Rows::value(std::size_t row, std::size_t column) const {
    for (std::size_t k = 0, n = cell_count(row); k < n; ++k) {
        const Cell c = cell(row, k);
        if (c.column == column) return c.value;
    }
    return std::nullopt;
}

Row Rows::spelled_out(std::size_t row, std::size_t width) const {
    Row out(width);
    for (std::size_t k = 0, n = cell_count(row); k < n; ++k) {
        const Cell c = cell(row, k);
        if (c.column < width && c.value) out[c.column] = std::string(*c.value);
    }
    return out;
}

void Rows::reserve(std::size_t cells, std::size_t text_bytes) {
    cells_.reserve(cells_.size() + cells);
    text_.reserve(text_.size() + text_bytes);
}

void Rows::add_row() {
    starts_.push_back(static_cast<std::uint32_t>(cells_.size()));
}

// `slot_` is not cleared for each new row. An index below the current row's start was left by an
// earlier row and counts as none: with the row starting at cell 3, a slot of 0 is stale and a slot
// of 3 is current.
std::uint32_t Rows::current_cell(std::uint32_t column) const {
    if (column >= slot_.size()) return kNone;
    const std::uint32_t at = slot_[column];
    return at != kNone && at >= starts_.back() ? at : kNone;
}

// A row must have been opened with add_row, because the cell joins the last one. A replaced cell
// keeps its place in the row's order.
void Rows::add_cell(std::uint32_t column, std::optional<std::string_view> value) {
    // The offset is the buffer's size before the append, which is where this text will begin.
    Entry entry{column, kNull, text_.size()};
    if (value) {
        entry.length = static_cast<std::uint32_t>(value->size());
        text_.append(*value);
    }
    if (column >= slot_.size()) slot_.resize(std::size_t{column} + 1, kNone);
    if (const std::uint32_t at = current_cell(column); at != kNone) {
        cells_[at] = entry;  // the earlier text stays unused in the buffer
        return;
    }
    slot_[column] = static_cast<std::uint32_t>(cells_.size());
    cells_.push_back(entry);
}

// Compacts `cells_` in place; `kept` never passes the read position, so no unread cell is
// overwritten. `to` needs an entry for each column in use. With cells in columns 0, 1 and 2 and
// `to` = {0, 0, 1}, the second replaces the first and the third moves up, leaving two.
void Rows::move_columns(const std::vector<std::uint32_t>& to) {
    std::fill(slot_.begin(), slot_.end(), kNone);
    std::size_t kept = 0;
    for (std::size_t row = 0; row < starts_.size(); ++row) {
        const std::size_t end = row + 1 < starts_.size() ? starts_[row + 1] : cells_.size();
        // The old start has to be read before the next line overwrites it; the following row's
        // start is still the old one, so `end` is right as well.
        const std::size_t first = starts_[row];
        starts_[row] = static_cast<std::uint32_t>(kept);
        for (std::size_t k = first; k < end; ++k) {
            Entry entry = cells_[k];
            entry.column = to[entry.column];
            if (entry.column >= slot_.size()) slot_.resize(std::size_t{entry.column} + 1, kNone);
            const std::uint32_t at = slot_[entry.column];
            if (at != kNone && at >= starts_[row]) {
                cells_[at] = entry;
                continue;
            }
            slot_[entry.column] = static_cast<std::uint32_t>(kept);
            cells_[kept++] = entry;
        }
    }
    cells_.resize(kept);
}

void Rows::keep_first(std::size_t n) {
    if (n >= starts_.size()) return;
    // This has to come before `starts_` is cut, while the start of row n is still there to read.
    cells_.resize(starts_[n]);  // the dropped cells' text stays unused in the buffer
    starts_.resize(n);
    // Old slots could lie at or beyond the start of a row added next and pass for its cells,
    // pointing past the end of `cells_`. After this, go on with add_row.
    std::fill(slot_.begin(), slot_.end(), kNone);
}

// The first column of that name decides, even if its cell is null and a later namesake has a
// value.
std::optional<std::string_view> QueryResult::cell(std::size_t row, std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return rows.value(row, i);
    return std::nullopt;
}

std::vector<std::string> column_names(const std::vector<ColumnMeta>& columns) {
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const auto& c : columns)
        names.push_back(c.name);
    return names;
}

ColumnMeta unknown_column_meta(std::string name) {
    return ColumnMeta{std::move(name), std::string(family::kOther), "UNKNOWN", std::nullopt, std::nullopt,
                      std::nullopt};
}

void write_json(json::Writer& w, const QueryResult& result) {
    // A name shared by several columns is one cell of the row object: the one at its first column.
    std::vector<bool> first_of_name(result.columns.size());
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < result.columns.size(); ++i)
        first_of_name[i] = seen.insert(result.columns[i]).second;

    // Room for the rows at once: each cell's name, its text and a little punctuation (texts that need
    // escapes grow it further), so a large page is not copied as the reply grows.
    // The columns and their metadata take about twice each name and a few dozen bytes more.
    std::size_t per_row = 2;
    std::size_t head = 128;
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        const std::size_t name = json::escaped_size(result.columns[i]);
        head += 2 * name + 64;
        if (first_of_name[i]) per_row += name + 8;
    }
    w.reserve(w.text().size() + head + result.rows.size() * per_row + result.rows.text_bytes());

    w.begin_object();
    w.key("columns");
    json::write_json(w, result.columns);
    w.key("columnMeta");
    json::write_json(w, result.column_meta);
    w.key("rows");
    w.begin_array();
    for (std::size_t row = 0; row < result.rows.size(); ++row) {
        w.begin_object();
        // Only cells the row carries are written, in the order they were given; a column it lacks
        // leaves its key out instead of giving null.
        for (std::size_t k = 0, n = result.rows.cell_count(row); k < n; ++k) {
            const Rows::Cell cell = result.rows.cell(row, k);
            // A second column of the same name would repeat the key, so it is skipped even when
            // the row lacks the first one's cell.
            if (cell.column >= first_of_name.size() || !first_of_name[cell.column]) continue;
            w.key(result.columns[cell.column]);
            if (cell.value)
                w.string(*cell.value);
            else
                w.null();
        }
        w.end_object();
    }
    w.end_array();
    w.key("rowCount");
    // Written as stored in the result, not counted from the rows above.
    w.unsigned_integer(result.row_count);
    w.key("maxRows");
    w.unsigned_integer(result.max_rows);
    w.key("durationMs");
    w.unsigned_integer(result.duration_ms);
    w.end_object();
}

}  // namespace qv::query
