// runReport answers the benchmarks read: a report's XML in its SOAP envelope, base64-encoded as the pod
// sends it, and the main shape of 100,000 invoice rows x 5 columns.
#pragma once
#include <string>

#include "core/codec/base64.hpp"

namespace qv::bench {

// Builds a sample SOAP answer in layers: generated rows form one XML text, which is base64-encoded
// and set into a fixed envelope. Both invoice texts are built on first use and then kept, so the
// first call bears the whole cost.
constexpr int kReportRows = 100000;

// Base64 output holds no `<` or `&`, so the report's own markup needs no escaping inside the
// envelope.
inline std::string report_envelope(const std::string& report_xml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
           "xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><ns2:runReportResponse "
           "xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\"><ns2:runReportReturn>"
           "<ns2:reportBytes>" +
           qv::codec::base64_encode(report_xml) +
           "</ns2:reportBytes><ns2:reportContentType>text/xml</ns2:reportContentType></ns2:runReportReturn>"
           "</ns2:runReportResponse></env:Body></env:Envelope>";
}

inline const std::string& invoice_report_xml() {
    static const std::string text = [] {
        std::string s =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA_DS><Brindle><R>"
            "<__TELKACOLSET__ CNT=\"5\">"
            "<COL><NAME>INVOICE_ID</NAME><TYPE>2</TYPE><TYPENAME/><MAXLEN>22</MAXLEN></COL>"
            "<COL><NAME>INVOICE_NUM</NAME><TYPE>1</TYPE><TYPENAME/><MAXLEN>50</MAXLEN></COL>"
            "<COL><NAME>AMOUNT</NAME><TYPE>2</TYPE><TYPENAME/><MAXLEN>22</MAXLEN></COL>"
            "<COL><NAME>CREATED_ON</NAME><TYPE>12</TYPE><TYPENAME/><MAXLEN>7</MAXLEN></COL>"
            "<COL><NAME>DESCRIPTION</NAME><TYPE>1</TYPE><TYPENAME/><MAXLEN>240</MAXLEN></COL>"
            "</__TELKACOLSET__><__TELKAROWSET__>";
        for (int i = 0; i < kReportRows; ++i) {
            const std::string n = std::to_string(i);
            // The remainder keeps the day between 1 and 28: row 27 gets 28, row 28 gets 1 again.
            // The `&amp;` gives a parser one entity to decode in each row.
            s += "<ROW><INVOICE_ID>" + n + "</INVOICE_ID><INVOICE_NUM>INV-" + n + "</INVOICE_NUM><AMOUNT>" + n +
                 ".25</AMOUNT><CREATED_ON>2024-01-" + std::to_string(1 + i % 28) +
                 "</CREATED_ON><DESCRIPTION>Invoice line " + n + " &amp; more</DESCRIPTION></ROW>";
        }
        // Closes the elements opened before the loop, innermost first; the two literals must
        // change together.
        return s + "</__TELKAROWSET__></R></Brindle></DATA_DS>";
    }();
    return text;
}

inline const std::string& invoice_report_answer() {
    // The first call also builds the plain XML, and both texts then stay in memory.
    static const std::string text = report_envelope(invoice_report_xml());
    return text;
}

}  // namespace qv::bench
