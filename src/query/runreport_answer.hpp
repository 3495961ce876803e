// query/runreport_answer.hpp — what a `runReport` answer means: a redirect, a SOAP fault, a server
// error, or the report output (the data model's column set and row set, base64 inside `reportBytes`),
// turned into the columns and rows of a `QueryResult`.
#pragma once
#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "query/records.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kNoReportBytes = "No reportBytes in response";
inline constexpr std::string_view kDecodeReportBytes = "Failed to decode reportBytes: ";
inline constexpr std::string_view kReportNotUtf8 = "reportBytes was not UTF-8: ";
inline constexpr std::string_view kReportNotXml = "Failed to parse report XML: ";
inline constexpr std::string_view kNotVelistoFormat =
    "Report answered, but not in the Velisto format (no __TELKACOLSET__ in the output) \u2014 the data model at "
    "this path is not Quorvane's VelistoDM.";
// "SOAP call failed (500 Internal Server Error). Response:\n" and the body's first 4000 characters.
std::string soap_call_failed(std::uint16_t status, std::string_view body);
}  // namespace text

// The columns and rows of one page; each row holds a cell per column, by position.
struct ReportPage {
    std::vector<ColumnMeta> columns;
    std::vector<Row> rows;
};

// The span of the first `reportBytes` element's content, as the pattern
// (?s)<(?:[^:>]+:)?reportBytes[^>]*>(.*?)</(?:[^:>]+:)?reportBytes> finds it; none without a match.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Span&) const = default;
};
std::optional<Span> find_report_bytes(std::string_view text);

// The text of a SOAP 1.1 (`faultstring`) or 1.2 (`Reason`/`Text`) fault, trimmed; none when there is
// no fault or the text is not XML.
std::optional<std::string> soap_fault_text(std::string_view text);

// The longest beginning of `text` with at most 4000 characters.
std::string_view head_chars(std::string_view text);

// Element names back to column names: "_xHHHH_" and "_xHHHHHHHH_" become their character.
std::string decode_xml_name(std::string_view name);

// The trimmed text of the first child element with that local name; none when missing or blank.
std::optional<std::string> child_element_text(const pugi::xml_node& element, std::string_view name);
// One column from a COL element; none when its NAME is missing or blank.
std::optional<ColumnMeta> column_meta_from_bip(const pugi::xml_node& col);
// The next child element named COL after `from` (or the first, for an empty `from`) that yields a
// column.
pugi::xml_node next_child_element(const pugi::xml_node& parent, const pugi::xml_node& from);
std::vector<ColumnMeta> collect_bip_columns(const pugi::xml_node& colset);

// Label and family from the type code, the type name and the maximum length.
void apply_type(ColumnMeta& column);

// The answer body (a SOAP envelope) to the page. Takes the body to decode the report in its place.
Result<ReportPage> parse_run_report_answer(std::string body);

// The whole answer: status, diagnostics, fault texts, then the report.
Result<ReportPage> read_run_report_response(http::Response response);

}  // namespace qv::query
