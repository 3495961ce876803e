// query/runreport_answer.hpp — what a `runReport` answer means: a redirect, a SOAP fault, a server
// error, or the report output (the data model's column set and row set, base64 inside `reportBytes`),
// turned into the columns and rows of a `QueryResult`. The steps inside are in runreport_answer_detail.hpp.
#pragma once
#include <string_view>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "query/report_output.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kNoReportBytes = "No reportBytes in response";
inline constexpr std::string_view kDecodeReportBytes = "Failed to decode reportBytes: ";
inline constexpr std::string_view kReportNotUtf8 = "reportBytes was not UTF-8: ";
}  // namespace text

// The whole answer: status, diagnostics, fault texts, then the report.
Result<ReportPage> read_run_report_response(http::Response response);

}  // namespace qv::query
