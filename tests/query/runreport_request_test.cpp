// The runReport request: report parameters, bind document, envelope, and the XML text helpers.
#include "query/runreport_request.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/codec/base64.hpp"
#include "core/codec/gzip.hpp"

namespace qv::test {
namespace {

using query::QueryParam;

// The checks here are EXPECT, since ASSERT needs a function that returns void. A failed step is
// recorded, and the call goes on with an empty string in place of the missing bytes.
std::string gunzip64(std::string_view encoded) {
    auto bytes = codec::base64_decode(encoded);
    EXPECT_TRUE(bytes) << bytes.error();
    auto plain = codec::gzip_decompress(bytes.value_or(""));
    EXPECT_TRUE(plain) << plain.error();
    return plain.value_or("");
}

// A statement deflate cannot shrink (a comment of random bytes): its encoded form grows with it, four
// characters per three bytes, so every piece boundary can be hit exactly.
std::string incompressible(std::size_t bytes, unsigned seed = 7) {
    // A fixed seed makes the bytes repeat from call to call, so the statement measured by
    // encoded_size is the one statement_encoding_to later returns, and a shorter statement is a
    // prefix of a longer one.
    std::mt19937 rng(seed);
    std::string s = "--";
    for (std::size_t i = 2; i < bytes; ++i)
        s += static_cast<char>(rng() & 0xFF);
    // The two dashes are there before the loop, so the cut matters for lengths 0 and 1, which the
    // search below may ask for.
    return s.substr(0, bytes);
}

// The encoded length of a statement of n incompressible bytes, to aim at exact piece boundaries.
std::size_t encoded_size(std::size_t n) {
    return query::gzip_base64(incompressible(n)).value().size();
}

// The shortest statement whose encoded form has at least `target` characters.
std::string statement_encoding_to(std::size_t target) {
    // Binary search over the statement length; it relies on the encoded size not shrinking as
    // bytes are added. Base64 writes four characters for three bytes, so `target` bytes are more
    // than enough as the upper end. For 32000 the first probe is 16000 bytes, about 21300
    // characters, so lo moves to 16001.
    std::size_t lo = 0, hi = target;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (encoded_size(mid) < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return incompressible(lo);
}

TEST(RunReportRequest, GoldenEnvelope) {
    const std::vector<QueryParam> params{{"p_table", "FND_TABLES", "STRING", std::nullopt}};
    const std::string sql = "select * from fnd_tables where table_name = :p_table";
    // The numbers are offset, page size and row limit. The last two are both 20 here;
    // BindDocumentAndParameterTexts passes three different values and so pins which is which.
    auto envelope = query::build_run_report_envelope(sql, params, 40, 20, 20, "/~J&J <x>/Velisto/VelistoReport.xdo");
    ASSERT_TRUE(envelope) << envelope.error();
    // The expected text takes its encoded parts from gzip_base64 itself, so it does not depend on
    // the exact bytes the compressor emits. The last check of the test decompresses the statement
    // to close that gap.
    const std::string qry = query::gzip_base64(sql).value();
    const std::string binds =
        query::gzip_base64(R"({"params":[{"FORMAT":null,"NAME":":p_table","TYPE":"STRING","VAL":"FND_TABLES"}]})")
            .value();
    // Inserts the value without escaping, which is enough for base64 text, digits and a space.
    const auto item = [](std::string_view name, std::string_view value) {
        return "<pub:item><pub:name>" + std::string(name) + "</pub:name><pub:values><pub:item>" + std::string(value) +
               "</pub:item></pub:values></pub:item>";
    };
    // A short statement fills P_QRY alone. The envelope writes a single space for an unused piece,
    // while run_report_parameters gives an empty string for it.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
        "               xmlns:pub=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">\n"
        "  <soap:Header/>\n"
        "  <soap:Body>\n"
        "    <pub:runReport>\n"
        "      <pub:reportRequest>\n"
        "        <pub:attributeFormat>xml</pub:attributeFormat>\n"
        "        <pub:flattenXML>false</pub:flattenXML>\n"
        "        <pub:parameterNameValues>" +
        item("P_QRY", qry) + item("P_QRY1", " ") + item("P_QRY2", " ") + item("P_PARAMS", binds) +
        item("P_MAX_ROWS", "20") + item("P_OFFSET", "40") + item("P_PAGE_SIZE", "20") +
        "</pub:parameterNameValues>\n"
        // The user name is escaped like every other value placed in the document.
        "        <pub:reportAbsolutePath>/~J&amp;J &lt;x&gt;/Velisto/VelistoReport.xdo</pub:reportAbsolutePath>\n"
        "        <pub:sizeOfDataChunkDownload>-1</pub:sizeOfDataChunkDownload>\n"
        "      </pub:reportRequest>\n"
        "    </pub:runReport>\n"
        "  </soap:Body>\n"
        "</soap:Envelope>";
    EXPECT_EQ(*envelope, expected);
    EXPECT_EQ(gunzip64(qry), sql);
}

TEST(RunReportRequest, GzipBase64IsOneGzipMemberWithoutLineBreaks) {
    // Empty text, a multi-byte character, and a text long enough that an encoder wrapping its
    // lines would show a break.
    for (const std::string& text : {std::string(), std::string("select 'é' from dual"), incompressible(5000)}) {
        const auto encoded = query::gzip_base64(text).value();
        EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
        const auto bytes = codec::base64_decode(encoded).value();
        // A gzip member has a 10-byte header and an 8-byte trailer, so even empty text gives at
        // least 18 bytes.
        ASSERT_GE(bytes.size(), 18u);
        EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08"));
        EXPECT_EQ(gunzip64(encoded), text);
    }
}

TEST(RunReportRequest, StatementSplitsAtEachPieceBoundary) {
    struct Case {
        std::size_t target;  // encoded characters aimed at
        std::size_t qry, qry1, qry2;
    };
    // Encoded lengths are multiples of four: each boundary exactly, and the next length past it.
    // clang-format off
    const Case cases[] = {
        {32000, 32000, 0, 0},
        {32004, 32000, 4, 0},
        {64000, 32000, 32000, 0},
        {64004, 32000, 32000, 4},
        {96000, 32000, 32000, 32000},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string sql = statement_encoding_to(c.target);
        const std::string encoded = query::gzip_base64(sql).value();
        // The search promises at least the target, not exactly it, so the exact length is
        // confirmed before the piece sizes are compared.
        ASSERT_EQ(encoded.size(), c.target);
        auto pairs = query::run_report_parameters(sql, {}, 0, -1, 20);
        ASSERT_TRUE(pairs) << pairs.error();
        EXPECT_EQ((*pairs)[0].second.size(), c.qry);
        EXPECT_EQ((*pairs)[1].second.size(), c.qry1);
        EXPECT_EQ((*pairs)[2].second.size(), c.qry2);
        EXPECT_EQ((*pairs)[0].second + (*pairs)[1].second + (*pairs)[2].second, encoded);
    }
    // One group of four past three full pieces of 32000. The limit counts encoded characters:
    // 96000 of them carry 72000 compressed bytes, about 70 KB, so a longer statement that
    // compresses well still fits.
    const std::string too_large = statement_encoding_to(96004);
    ASSERT_EQ(query::gzip_base64(too_large).value().size(), 96004u);
    EXPECT_EQ(query::build_run_report_envelope(too_large, {}, 0, -1, 20, "/p").error(), "Query too large (max ~70KB)");
}

TEST(RunReportRequest, BindDocumentAndParameterTexts) {
    // A name that has its colon keeps just one, a bare name gains one, and an empty name becomes a
    // lone colon. The last value needs JSON escapes for the quote, backslash and newline, while ü
    // stays as it is.
    const std::vector<QueryParam> params{
        {":x", "1", "NUMBER", std::nullopt},
        {"d", "2024-01-31", "DATE", "YYYY-MM-DD"},
        {"", "a\"b\\c\nü", "STRING", std::nullopt},
    };
    EXPECT_EQ(query::bip_params_document(params),
              R"({"params":[{"FORMAT":null,"NAME":":x","TYPE":"NUMBER","VAL":"1"},)"
              R"({"FORMAT":"YYYY-MM-DD","NAME":":d","TYPE":"DATE","VAL":"2024-01-31"},)"
              "{\"FORMAT\":null,\"NAME\":\":\",\"TYPE\":\"STRING\",\"VAL\":\"a\\\"b\\\\c\\nü\"}]}");
    EXPECT_EQ(query::bip_params_document({}), R"({"params":[]})");
    // Negative offset and page size go through unchanged; nothing is clamped at this level.
    auto pairs = query::run_report_parameters("select 1 from dual", {}, -3, -1, 100000);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(gunzip64((*pairs)[3].second), R"({"params":[]})");
    EXPECT_EQ((*pairs)[4], (query::NameValue{"P_MAX_ROWS", "100000"}));
    EXPECT_EQ((*pairs)[5], (query::NameValue{"P_OFFSET", "-3"}));
    EXPECT_EQ((*pairs)[6], (query::NameValue{"P_PAGE_SIZE", "-1"}));

    EXPECT_EQ(query::xml_escape(R"(a<b & "c" 'd')"), R"(a&lt;b &amp; &quot;c&quot; 'd')");
    // Text that is already escaped gets escaped again, so a value must be passed raw and escaped
    // once.
    EXPECT_EQ(query::xml_escape("&lt;"), "&amp;lt;");
    // An empty value still yields an item, which keeps the count of values; an empty list yields
    // nothing.
    EXPECT_EQ(query::bip_value_items({"a&b", ""}), "<pub:item>a&amp;b</pub:item><pub:item></pub:item>");
    EXPECT_EQ(query::bip_value_items({}), "");
    EXPECT_EQ(query::bip_param_items({}), "");
    EXPECT_EQ(query::report_service_url("https://pod.example.com//").value(),
              "https://pod.example.com/xmlpserver/services/PublicReportWSSService");
    EXPECT_EQ(query::velisto_report_path("jane.doe"), "/~jane.doe/Velisto/VelistoReport.xdo");
}

}  // namespace
}  // namespace qv::test
