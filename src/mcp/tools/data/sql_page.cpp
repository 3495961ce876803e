#include "mcp/tools/data/sql_page.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace qv::mcp {

boost::json::array column_entries(const std::vector<query::ColumnMeta>& columns) {
    boost::json::array entries;
    entries.reserve(columns.size());
    for (const auto& column : columns)
        entries.push_back(boost::json::object{{"name", column.name}, {"type", column.type_label}});
    return entries;
}

boost::json::array row_objects(const query::Rows& rows, const std::vector<std::string>& columns) {
    // Each distinct name once, at its first column: rows carry a shared cell there.
    std::vector<std::size_t> firsts;
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (seen.emplace(columns[k], k).second) firsts.push_back(k);

    boost::json::array objects;
    objects.reserve(rows.size());
    std::vector<std::optional<std::string_view>> cells(columns.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::fill(cells.begin(), cells.end(), std::nullopt);
        for (std::size_t k = 0, n = rows.cell_count(row); k < n; ++k) {
            const auto cell = rows.cell(row, k);
            if (cell.column < cells.size()) cells[cell.column] = cell.value;
        }
        boost::json::object object(firsts.size());
        for (const std::size_t k : firsts) {
            if (cells[k])
                object.emplace(columns[k], *cells[k]);
            else
                object.emplace(columns[k], nullptr);
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

boost::json::object sql_page_answer(const connections::Connection& connection, query::QueryResult page, bool has_more,
                                    std::uint64_t offset, std::optional<std::string> cursor) {
    boost::json::object answer;
    answer["columns"] = column_entries(page.column_meta);
    answer["connection"] = connection.nickname;
    answer["cursor"] = cursor ? boost::json::value(*cursor) : boost::json::value(nullptr);
    answer["duration_ms"] = page.duration_ms;
    answer["has_more"] = has_more;
    answer["offset"] = offset;
    answer["row_count"] = page.row_count;
    answer["rows"] = row_objects(page.rows, page.columns);
    return answer;
}

}  // namespace qv::mcp
