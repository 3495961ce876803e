#include "query/records.hpp"

#include "core/json/record_write.hpp"

namespace qv::query {

const std::optional<std::string>* QueryResult::cell(std::size_t row, std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return i < rows.at(row).size() ? &rows[row][i] : nullptr;
    return nullptr;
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
    // A name shared by several columns is one cell of the row object: write it at its first column.
    std::vector<std::size_t> first_of_name;
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        bool seen = false;
        for (const std::size_t j : first_of_name)
            seen = seen || result.columns[j] == result.columns[i];
        if (!seen) first_of_name.push_back(i);
    }

    w.begin_object();
    w.key("columns");
    json::write_json(w, result.columns);
    w.key("columnMeta");
    json::write_json(w, result.column_meta);
    w.key("rows");
    w.begin_array();
    for (const auto& row : result.rows) {
        w.begin_object();
        for (const std::size_t i : first_of_name) {
            w.key(result.columns[i]);
            if (i < row.size() && row[i])
                w.string(*row[i]);
            else
                w.null();
        }
        w.end_object();
    }
    w.end_array();
    w.key("rowCount");
    w.unsigned_integer(result.row_count);
    w.key("maxRows");
    w.unsigned_integer(result.max_rows);
    w.key("durationMs");
    w.unsigned_integer(result.duration_ms);
    w.end_object();
}

}  // namespace qv::query
