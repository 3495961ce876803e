// Fuzz target: the answer of a runReport call (a SOAP envelope around the report output in base64).
// The input is the answer body, status 200, with two openings that reach further in:
//   "report:<xml>"       the rest is the report output itself, sent inside an envelope as a pod sends it;
//   "status <n>\n<body>" the body comes with that status (redirects, faults, server errors).
// Promises: every row has one cell per column, and the reportBytes span lies inside the body.
#include <charconv>
#include <cstdint>
#include <string>

#include "core/codec/base64.hpp"
#include "fuzz/check.hpp"
#include "query/bip_soap.hpp"
#include "query/runreport_answer_detail.hpp"

namespace {

using qv::fuzz::check;

constexpr std::string_view kReport = "report:";
constexpr std::string_view kStatus = "status ";

std::string envelope_with(std::string_view report) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
           "xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><ns2:runReportResponse "
           "xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\"><ns2:runReportReturn>"
           "<ns2:reportBytes>" +
           qv::codec::base64_encode(report) +
           "</ns2:reportBytes><ns2:reportContentType>text/xml</ns2:reportContentType></ns2:runReportReturn>"
           "</ns2:runReportResponse></env:Body></env:Envelope>";
}

qv::http::Response answer_of(std::string_view input) {
    qv::http::Response response;
    response.status = 200;
    response.headers.push_back({"Content-Type", "application/soap+xml; charset=utf-8"});
    if (input.starts_with(kReport)) {
        response.body = envelope_with(input.substr(kReport.size()));
    } else if (input.starts_with(kStatus)) {
        input.remove_prefix(kStatus.size());
        const std::size_t end = input.find('\n');
        const std::string_view number = input.substr(0, end);
        unsigned status = 0;
        std::from_chars(number.data(), number.data() + number.size(), status);
        response.status = static_cast<std::uint16_t>(status);
        if (response.is_redirect()) response.headers.push_back({"Location", "https://elsewhere.example/sso"});
        response.body = end == std::string_view::npos ? std::string() : std::string(input.substr(end + 1));
    } else {
        response.body = std::string(input);
    }
    return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::http::Response response = answer_of(qv::fuzz::as_text(data, size));
    if (const auto span = qv::query::find_report_bytes(response.body))
        check(span->begin <= span->end && span->end <= response.body.size(), "the reportBytes span is in the body");
    qv::query::soap_fault_text(response.body);

    auto page = qv::query::read_run_report_response(std::move(response));
    if (!page) {
        check(!page.error().empty(), "a refused answer says why");
        return 0;
    }
    for (std::size_t r = 0; r < page->rows.size(); ++r)
        for (std::size_t k = 0; k < page->rows.cell_count(r); ++k)
            check(page->rows.cell(r, k).column < page->columns.size(), "every cell is in a column");
    return 0;
}
