// query/runreport_request.hpp — the `runReport` request for the program's own report: the statement
// packed into the report parameters, the bind document, the SOAP 1.2 envelope, and the small XML text
// helpers the other BI Publisher calls share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "query/records.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kQueryTooLarge = "Query too large (max ~70KB)";
}  // namespace text

// Report parameter cuts: each piece of the encoded statement holds at most this many characters, and
// three pieces at most.
inline constexpr std::size_t kStatementPiece = 32000;
inline constexpr std::size_t kMaxEncodedStatement = 3 * kStatementPiece;

inline constexpr std::string_view kReportServicePath = "/xmlpserver/services/PublicReportWSSService";
inline constexpr std::string_view kSoapContentType = "application/soap+xml; charset=utf-8";
// The SOAP 1.2 envelope's namespace, and the report service's, which every request body's `pub:` names.
inline constexpr std::string_view kSoap12Namespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kReportServiceNamespace = "http://xmlns.oracle.com/oxp/service/PublicReportService";

// "&" "<" ">" and the double quote as entities, in that order of passes; the apostrophe stays.
std::string xml_escape(std::string_view text);

// gzip (deflate level 6) of the text's bytes, then base64 without line breaks.
Result<std::string> gzip_base64(std::string_view text);

// One object of the bind document per parameter, with the keys FORMAT, NAME, TYPE, VAL in that order.
std::vector<std::string> bip_params_json(const std::vector<QueryParam>& params);
// The whole bind document: {"params":[…]}.
std::string bip_params_document(const std::vector<QueryParam>& params);

using NameValue = std::pair<std::string, std::string>;
// The report parameters as <pub:item> elements; an empty value goes out as a single space.
std::string bip_param_items(const std::vector<NameValue>& pairs);
// A value list: each text escaped inside <pub:item>…</pub:item>.
std::string bip_value_items(const std::vector<std::string>& values);

// "/~<username>/Velisto/VelistoReport.xdo".
std::string velisto_report_path(std::string_view username);
// The report service's URL under the base URL's one reading (http::base_for_request); a refused base
// URL fails before anything is built or sent.
http::SendResult<std::string> report_service_url(std::string_view base_url);

// The seven report parameters, in the order the envelope carries them.
Result<std::vector<NameValue>> run_report_parameters(std::string_view sql, const std::vector<QueryParam>& params,
                                                     std::int64_t offset, std::int64_t page_size,
                                                     std::uint32_t max_rows);

// The whole SOAP envelope. The report path is escaped like every other value placed in the document.
Result<std::string> build_run_report_envelope(std::string_view sql, const std::vector<QueryParam>& params,
                                              std::int64_t offset, std::int64_t page_size, std::uint32_t max_rows,
                                              std::string_view report_path);

}  // namespace qv::query
