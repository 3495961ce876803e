// The rows of a result or a report page spelled out, a cell per column, for comparing whole rows.
#pragma once
#include <vector>

#include "query/records.hpp"
#include "query/report_output.hpp"

namespace qv::test {

inline std::vector<query::Row> rows_of(const query::Rows& rows, std::size_t width) {
    std::vector<query::Row> out;
    for (std::size_t r = 0; r < rows.size(); ++r)
        out.push_back(rows.spelled_out(r, width));
    return out;
}

inline std::vector<query::Row> rows_of(const query::QueryResult& result) {
    return rows_of(result.rows, result.columns.size());
}

inline std::vector<query::Row> rows_of(const query::ReportPage& page) {
    return rows_of(page.rows, page.columns.size());
}

}  // namespace qv::test
