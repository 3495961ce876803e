/*
 * Builds the SOAP request that has BI Publisher run a report with a SQL statement as input.
 * build_run_report_envelope takes name and value pairs from run_report_parameters, which
 * compresses and encodes the statement and the binds and cuts the statement into pieces;
 * bip_param_items then writes the pairs as XML between fixed envelope parts. If compression or the
 * size check fails, the error is returned and no envelope is built.
 */
#include "query/runreport_request.hpp"

#include "core/codec/base64.hpp"
#include "core/codec/gzip.hpp"
#include "core/json/writer.hpp"

namespace qv::query {

namespace {

// The three parts fit only in this order: the head ends inside an open parameterNameValues, the
// middle closes it and opens reportAbsolutePath, and the tail closes the rest.
constexpr std::string_view kEnvelopeHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
    "               xmlns:pub=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">\n"
    "  <soap:Header/>\n"
    "  <soap:Body>\n"
    "    <pub:runReport>\n"
    "      <pub:reportRequest>\n"
    "        <pub:attributeFormat>xml</pub:attributeFormat>\n"
    "        <pub:flattenXML>false</pub:flattenXML>\n"
    "        <pub:parameterNameValues>";
constexpr std::string_view kEnvelopeMiddle =
    "</pub:parameterNameValues>\n"
    "        <pub:reportAbsolutePath>";
constexpr std::string_view kEnvelopeTail =
    "</pub:reportAbsolutePath>\n"
    "        <pub:sizeOfDataChunkDownload>-1</pub:sizeOfDataChunkDownload>\n"
    "      </pub:reportRequest>\n"
    "    </pub:runReport>\n"
    "  </soap:Body>\n"
    "</soap:Envelope>";

void write_param(json::Writer& w, const QueryParam& p) {
    w.begin_object();
    w.key("FORMAT");
    // A missing format is written as null, so the object keeps all four keys.
    if (p.format)
        w.string(*p.format);
    else
        w.null();
    w.key("NAME");
    // "id" and ":id" both go out as ":id".
    w.string(p.name.starts_with(':') ? p.name : ":" + p.name);
    w.key("TYPE");
    w.string(p.param_type);
    w.key("VAL");
    w.string(p.value);
    w.end_object();
}

}  // namespace

// Escape a text once only: "&lt;" passed in comes out as "&amp;lt;".
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass gives the same text as the four passes in order: no replacement holds a later target.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Result<std::string> gzip_base64(std::string_view text) {
    auto compressed = codec::gzip_compress(text, 6);
    if (!compressed) return fail(compressed.error());
    return codec::base64_encode(*compressed);
}

std::vector<std::string> bip_params_json(const std::vector<QueryParam>& params) {
    std::vector<std::string> out;
    out.reserve(params.size());
    for (const auto& p : params) {
        json::Writer w(json::Layout::Compact);
        write_param(w, p);
        out.push_back(w.take());
    }
    return out;
}

// Joins finished JSON objects with commas between them; no parameters give {"params":[]}.
std::string bip_params_document(const std::vector<QueryParam>& params) {
    std::string doc = "{\"params\":[";
    bool first = true;
    for (const auto& object : bip_params_json(params)) {
        if (!first) doc += ',';
        first = false;
        doc += object;
    }
    return doc + "]}";
}

// Names and values go in unescaped, so they must already be fit for XML. The pairs of
// run_report_parameters are: fixed names, base64 and decimal numbers hold none of the characters
// xml_escape replaces.
std::string bip_param_items(const std::vector<NameValue>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        out += "<pub:item><pub:name>";
        out += name;
        out += "</pub:name><pub:values><pub:item>";
        // A statement that fits in one piece leaves P_QRY1 and P_QRY2 empty, and each becomes a
        // space here.
        out += value.empty() ? std::string_view(" ") : std::string_view(value);
        out += "</pub:item></pub:values></pub:item>";
    }
    return out;
}

// Unlike bip_param_items this escapes its texts, and an empty one stays an empty element.
std::string bip_value_items(const std::vector<std::string>& values) {
    std::string out;
    for (const auto& value : values)
        out += "<pub:item>" + xml_escape(value) + "</pub:item>";
    return out;
}

// The username goes in as given; build_run_report_envelope escapes the whole path it receives.
std::string velisto_report_path(std::string_view username) {
    return "/~" + std::string(username) + "/Velisto/VelistoReport.xdo";
}

http::SendResult<std::string> report_service_url(std::string_view base_url) {
    auto base = http::base_for_request(base_url);
    if (!base) return std::unexpected(std::move(base.error()));
    return base->under(kReportServicePath);
}

Result<std::vector<NameValue>> run_report_parameters(std::string_view sql, const std::vector<QueryParam>& params,
                                                     std::int64_t offset, std::int64_t page_size,
                                                     std::uint32_t max_rows) {
    auto encoded = gzip_base64(sql);
    if (!encoded) return fail(encoded.error());
    // The limit is on the encoded size: 96000 base64 characters carry 72000 compressed bytes, so a
    // longer statement passes if it compresses well. It also ensures that three pieces hold the
    // whole text.
    if (encoded->size() > kMaxEncodedStatement) return fail(text::kQueryTooLarge);
    const std::string_view all = *encoded;
    // `from` can lie past the end, where substr would throw; such a piece is empty. An encoded
    // length of 70000 gives pieces of 32000, 32000 and 6000.
    const auto piece = [&](std::size_t from) {
        return from < all.size() ? std::string(all.substr(from, kStatementPiece)) : std::string();
    };
    auto binds = gzip_base64(bip_params_document(params));
    if (!binds) return fail(binds.error());
    return std::vector<NameValue>{
        {"P_QRY", piece(0)},
        {"P_QRY1", piece(kStatementPiece)},
        {"P_QRY2", piece(2 * kStatementPiece)},
        {"P_PARAMS", std::move(*binds)},
        {"P_MAX_ROWS", std::to_string(max_rows)},
        {"P_OFFSET", std::to_string(offset)},
        {"P_PAGE_SIZE", std::to_string(page_size)},
    };
}

Result<std::string> build_run_report_envelope(std::string_view sql, const std::vector<QueryParam>& params,
                                              std::int64_t offset, std::int64_t page_size, std::uint32_t max_rows,
                                              std::string_view report_path) {
    auto pairs = run_report_parameters(sql, params, offset, page_size, max_rows);
    if (!pairs) return fail(pairs.error());
    std::string envelope(kEnvelopeHead);
    envelope += bip_param_items(*pairs);
    envelope += kEnvelopeMiddle;
    envelope += xml_escape(report_path);
    envelope += kEnvelopeTail;
    return envelope;
}

}  // namespace qv::query
