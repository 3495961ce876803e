// The requests the BI Publisher tools build, sent through the catalog call to the report service's
// stand-in: every operation they use answers as the service does, each way it can.
#include <gtest/gtest.h>

#include <string>

#include "core/zip/zip.hpp"
#include "fakes/fake_oracle.hpp"
#include "mcp/tools/bip/bip_tools.hpp"
#include "mcp/tools/bip/catalog_answers.hpp"
#include "mcp/tools/bip/soap_call.hpp"
#include "query/velisto_objects.hpp"

namespace qv::test {
namespace {

// Each test gets its own fake server and a connection that points at it, so an object planted or
// deleted in one test cannot be seen in another.
class BipStandIn : public ::testing::Test {
protected:
    // The fake is built in the initializer list because the body asks it for its base URL. Its
    // user name must match the connection's and the /~ana.petrel paths used below.
    BipStandIn() : fake(fakes::FakeOracleOptions{.username = "ana.petrel"}) {
        connection.base_url = fake.base_url();
        connection.username = "ana.petrel";
        connection.password = "Welcome1";
        connection.auth_type = "basic";
    }
    Result<std::string> call(std::string_view operation, std::string_view body) {
        return query::catalog_soap_call(connection, operation, mcp::bip_envelope(body));
    }
    // The decoded payload of `element` in a successful answer.
    std::string payload(Result<std::string> answer, std::string_view element) {
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(answer) << answer.error();
        if (!answer) return "";
        // The decoding overwrites the answer itself, which is why `answer` is taken by value and
        // then returned.
        EXPECT_TRUE(mcp::decode_element_in_place(*answer, element, "missing"));
        return *answer;
    }

    fakes::FakeOracle fake;
    connections::Connection connection;
};

TEST_F(BipStandIn, DownloadUploadAndDeleteInTheCatalog) {
    const std::string model = *zip::write_archive({{"_datamodel.xdm", "<dataModel/>"}, {"~metadata.meta", "<m/>"}});
    // Planted directly in the fake, so the download check does not depend on the upload working.
    fake.put_catalog_object("/~ana.petrel/Velisto/VelistoDM.xdm", "xdmz", model);

    EXPECT_EQ(payload(call("downloadReportObject", mcp::download_body("/~ana.petrel/Velisto/VelistoDM.xdm")),
                      "downloadReportObjectReturn"),
              model);
    const auto missing = call("downloadReportObject", mcp::download_body("/~ana.petrel/None.xdm"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("object not found: /~ana.petrel/None.xdm"), std::string::npos);

    // No overwrite: an existing path is refused until it is deleted.
    const auto again =
        call("uploadReportObject", mcp::upload_body("/~ana.petrel/Velisto/VelistoDM.xdm", "xdmz", model));
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("already exists"), std::string::npos);
    // The same archive under a path not taken yet goes through, which shows that the refusal above
    // was about the path and not the content.
    ASSERT_TRUE(call("uploadReportObject", mcp::upload_body("/~ana.petrel/Sandbox/Probe.xdm", "xdmz", model)));

    // Keeps three outcomes apart: "failed" for a refused call, "none" for an answer without the
    // element, otherwise the element's own text.
    const auto deleted = [&](std::string_view path) {
        auto answer = call("deleteReport", mcp::delete_body(path));
        EXPECT_TRUE(answer) << answer.error();
        return answer ? mcp::first_element_text(*answer, "deleteReportReturn").value_or("none") : "failed";
    };
    EXPECT_EQ(deleted("/~ana.petrel/Sandbox/Probe.xdm"), "true");
    // Deleting an object that is already gone is still a successful answer, only with "false" in
    // it. The path outside the user's folder below is an error instead.
    EXPECT_EQ(deleted("/~ana.petrel/Sandbox/Probe.xdm"), "false");
    const auto foreign = call("deleteReport", mcp::delete_body("/Custom/X.xdo"));
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), query::text::kPermissionDenied);
    // This path is the folder, not the model in it.
    EXPECT_EQ(deleted("/~ana.petrel/Velisto"), "true");
    const auto listing = call("getFolderContents", mcp::list_folder_body("/~ana.petrel/Velisto"));
    EXPECT_FALSE(listing);  // the folder went with its contents
}

TEST_F(BipStandIn, OtherReportsRunInEachFormatAndEchoTheirParameters) {
    const std::string items =
        "<pub:item><pub:name>P_IDS</pub:name><pub:values><pub:item>1</pub:item><pub:item>2"
        "</pub:item></pub:values></pub:item>";
    EXPECT_EQ(payload(call("runReport", mcp::run_report_body("/Custom/GL.xdo", "csv", items)), "reportBytes"),
              "REPORT,PARAMETER,VALUE\n/Custom/GL.xdo,P_IDS,1|2\n");
    EXPECT_EQ(
        payload(call("runReport", mcp::run_report_body("/Custom/GL.xdo", "xml", items)), "reportBytes"),
        "<DATA_DS><REPORT>/Custom/GL.xdo</REPORT><G_PARAM><NAME>P_IDS</NAME><VALUE>1|2</VALUE></G_PARAM></DATA_DS>");
    EXPECT_TRUE(payload(call("runReport", mcp::run_report_body("/Custom/GL.xdo", "pdf", "")), "reportBytes")
                    .starts_with("%PDF-"));
    // One byte past the limit, the smallest size that no longer fits; the txt report does the same
    // for the text limit.
    EXPECT_EQ(payload(call("runReport", mcp::run_report_body("/Custom/GL.xdo", "xlsx", "")), "reportBytes").size(),
              mcp::kInlineLimit + 1);
    EXPECT_EQ(payload(call("runReport", mcp::run_report_body("/Custom/GL.xdo", "txt", "")), "reportBytes").size(),
              mcp::kTextLimit + 1);
    const auto refused = call("runReport", mcp::run_report_body("/Custom/GL.xdo", "docx", ""));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Invalid format requested: docx"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
