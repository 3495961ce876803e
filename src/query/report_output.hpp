// query/report_output.hpp — the data model's output that a `runReport` answer carries in
// `reportBytes`: its column set and its row set, read in one pass over the document without building a
// tree, so that an answer costs little more than its own size, whatever its shape.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "query/records.hpp"

namespace qv::query {

// A query has at most this many columns; an output that names more is no query's.
inline constexpr std::size_t kMaxReportColumns = 1000;

namespace text {
inline constexpr std::string_view kReportNotXml = "Failed to parse report XML: ";
inline constexpr std::string_view kNotVelistoFormat =
    "Report answered, but not in the Velisto format (no __TELKACOLSET__ in the output) \u2014 the data model at "
    "this path is not Quorvane's VelistoDM.";
inline constexpr std::string_view kTooManyColumns =
    "Report answered, but with more than 1000 columns (a query has at most 1000) \u2014 the data model at this "
    "path is not Quorvane's VelistoDM.";
}  // namespace text

// The columns and rows of one page.
struct ReportPage {
    std::vector<ColumnMeta> columns;
    Rows rows;
};

// What a COL element says of its column: the trimmed text of its first NAME, TYPE, TYPENAME and
// MAXLEN child each; none where that child is missing, has no text or only white space.
struct ColumnTexts {
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> type_name;
    std::optional<std::string> max_len;
};

// One column from a COL element's texts; none when it has no name.
std::optional<ColumnMeta> column_meta_from_bip(const ColumnTexts& col);
// Label and family from the type code, the type name and the maximum length.
void apply_type(ColumnMeta& column);
// Element names back to column names: "_xHHHH_" and "_xHHHHHHHH_" become their character.
std::string decode_xml_name(std::string_view name);

// Reads the decoded report (UTF-8) in place: the columns of the first __TELKACOLSET__, then the
// unknown columns its rows reveal, and the rows of the first __TELKAROWSET__ (none without one).
// Fails with the XML error, without a column set, or past `kMaxReportColumns`.
Result<ReportPage> read_report_output(char* data, std::size_t size);

}  // namespace qv::query
