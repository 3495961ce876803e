// query/runreport_answer.hpp — what a `runReport` answer means: a redirect, a SOAP fault, a server
// error, or the report output (the data model's column set and row set, base64 inside `reportBytes`),
// turned into the columns and rows of a `QueryResult`.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "query/records.hpp"
#include "query/report_output.hpp"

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

// The answer body (a SOAP envelope) to the page. Takes the body to decode the report in its place.
Result<ReportPage> parse_run_report_answer(std::string body);

// The whole answer: status, diagnostics, fault texts, then the report.
Result<ReportPage> read_run_report_response(http::Response response);

}  // namespace qv::query
