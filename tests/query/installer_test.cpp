// The installer and the catalog call against the stand-in's report service and catalog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_oracle.hpp"
#include "query/bip_run_sql.hpp"
#include "query/installer.hpp"
#include "query/report_rewrite.hpp"
#include "query/velisto_archives.hpp"
#include "query/velisto_objects.hpp"

namespace qv::query {
namespace {

// Checks that the two report objects, a data model and a report, are put into the user's catalog
// folder when absent, and how a single catalog answer is read. The fixture's fake requires an
// installed report, so running SQL shows whether the installation works, while operations() tells
// from the recorded bodies which SOAP calls were made. For the data model first and then the
// report, the installer lists the folder and uploads what isn't there; a refused upload ends the
// sequence. The CatalogCall tests go below the installer, to the catalog call and its envelope.
fakes::FakeOracleOptions installed_only() {
    fakes::FakeOracleOptions o;
    o.require_installed_report = true;
    return o;
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn_.nickname = "Pod";
        conn_.base_url = fake_.base_url() + "//";
        conn_.username = "ADMIN";
        conn_.password = "Welcome1";
        conn_.auth_type = "basic";
        conn_.kind = "fusion";
    }

    // The SOAP operations that arrived, in order.
    std::vector<std::string> operations() const {
        // An operation is known by its opening tag in the body, since no SOAPAction header names
        // it. A request with none of the three tags adds nothing, so the list can be shorter than
        // requests().
        std::vector<std::string> out;
        for (const auto& r : fake_.requests())
            for (const auto op : {"getFolderContents", "uploadReportObject", "runReport"})
                if (r.body.find(std::string("<pub:") + op + ">") != std::string::npos) out.push_back(op);
        return out;
    }

    fakes::FakeOracle fake_{installed_only()};
    connections::Connection conn_;
};

TEST_F(InstallerTest, AnEmptyFolderGetsBothObjectsAndThenTheReportRuns) {
    // Without this failure the successful run at the end would not show that the installation made
    // the difference.
    ASSERT_FALSE(bip_run_sql(conn_, "select 1 as n from dual", {}, 0, -1, 20));
    fake_.clear_records();

    auto first = install_velisto_objects(conn_);
    ASSERT_TRUE(first) << first.error();
    // In each pair the first flag says the object existed, the second that it was uploaded; the
    // data model comes before the report.
    EXPECT_EQ(*first, (CatalogInstallResult{"/~ADMIN/Velisto", {false, true}, {false, true}}));
    EXPECT_EQ(operations(), (std::vector<std::string>{"getFolderContents", "uploadReportObject", "getFolderContents",
                                                      "uploadReportObject"}));
    const auto requests = fake_.requests();
    EXPECT_NE(requests[1].body.find("<pub:objectType>xdmz</pub:objectType>"), std::string::npos);
    EXPECT_NE(requests[3].body.find("<pub:objectType>xdoz</pub:objectType>"), std::string::npos);
    // The envelope is SOAP 1.2, which has no SOAPAction header.
    EXPECT_FALSE(requests[0].header("SOAPAction"));

    auto run = bip_run_sql(conn_, "select 1 as n from dual", {}, 0, -1, 20);
    ASSERT_TRUE(run) << run.error();

    // A second call finds both and uploads nothing.
    fake_.clear_records();
    auto second = install_velisto_objects(conn_);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, (CatalogInstallResult{"/~ADMIN/Velisto", {true, false}, {true, false}}));
    EXPECT_EQ(operations(), (std::vector<std::string>{"getFolderContents", "getFolderContents"}));
}

TEST_F(InstallerTest, OnlyTheMissingObjectIsUploaded) {
    fake_.put_catalog_object("/~ADMIN/Velisto/VelistoDM.xdm", "xdmz", std::string(datamodel_archive()));
    auto result = install_velisto_objects(conn_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (CatalogInstallResult{"/~ADMIN/Velisto", {true, false}, {false, true}}));
    EXPECT_EQ(operations(), (std::vector<std::string>{"getFolderContents", "getFolderContents", "uploadReportObject"}));
}

TEST_F(InstallerTest, ARefusedUploadIsPermissionDeniedAndStopsThere) {
    // Listing still works, so the failure falls on the data model's upload, and the report isn't
    // even looked up.
    fake_.set_refuse_uploads(true);
    auto result = install_velisto_objects(conn_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), text::kPermissionDenied);
    EXPECT_EQ(operations(), (std::vector<std::string>{"getFolderContents", "uploadReportObject"}));
}

TEST_F(InstallerTest, UserNamesThatCannotNameAFolderAreRefusedBeforeAnythingIsSent) {
    struct Case {
        std::string username;
        std::string_view error;
    };
    // The name becomes a segment of /~NAME/Velisto. A slash would add segments of its own, and ../
    // could lead to another user's folder; a name of nothing but spaces counts as none.
    const Case cases[] = {
        {"   ", text::kNoUsername},
        {"", text::kNoUsername},
        {"ana/../bob", text::kUsernameNotAPath},
        {"ana\nbob", text::kUsernameNotAPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.username);
        conn_.username = c.username;
        auto result = install_velisto_objects(conn_);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(InstallerTest, AReportMadeForAnotherUserDoesNotRun) {
    fake_.put_catalog_object("/~ADMIN/Velisto/VelistoDM.xdm", "xdmz", std::string(datamodel_archive()));
    // The archive is rewritten for another user before it is stored under ADMIN. The installer
    // goes by the object's name and doesn't look inside, so it gives the report as existing; the
    // run then fails to find the data model, although VelistoDM.xdm is in ADMIN's folder.
    fake_.put_catalog_object("/~ADMIN/Velisto/VelistoReport.xdo", "xdoz",
                             rewrite_report_template(report_archive(), "someone.else").value());
    auto result = install_velisto_objects(conn_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->report.existed);  // never replaced
    auto run = bip_run_sql(conn_, "select 1 as n from dual", {}, 0, -1, 20);
    ASSERT_FALSE(run);
    EXPECT_NE(run.error().find("data model definition not found"), std::string::npos) << run.error();
}

TEST_F(InstallerTest, ASingleSignOnConnectionWithoutATokenSendsNothing) {
    // A user name and password are still set; they must not serve as a fallback when the token is
    // missing.
    conn_.auth_type = "sso";
    auto result = install_velisto_objects(conn_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), text::kCatalogSsoNotLoggedIn);
    EXPECT_TRUE(fake_.requests().empty());
}

TEST(CatalogCall, AnswersAreReadIntoResultsOrTheirTexts) {
    fakes::FakeOracle fake;
    connections::Connection conn;
    conn.base_url = fake.base_url();
    conn.username = "ADMIN";
    conn.password = "Welcome1";
    conn.auth_type = "basic";
    const auto fault = [](unsigned status, std::string reason) {
        return fakes::CannedResponse{status, {{"Content-Type", "application/soap+xml"}}, fakes::soap_fault(reason)};
    };
    struct Case {
        std::string_view what;
        fakes::CannedResponse answer;
        Result<bool> expected;
    };
    // fileName is found here under a prefix and inside an item, and the spaces around its text are
    // dropped.
    const std::string folder_xml = "<r xmlns:x=\"urn:x\"><x:item><x:fileName> VelistoDM.xdm </x:fileName></x:item></r>";
    // The status decides first: a fault under 200 is just XML that lists no such name. Under a
    // failed status the fault's reason decides: "does not exist" means false, "Security violation"
    // becomes the permission text, and another reason is returned trimmed. Without a fault the
    // message is built from the status and its reason phrase, followed by the body if there is
    // one.
    const Case cases[] = {
        {"a listed name, trimmed", {200, {}, folder_xml}, true},
        {"a name in other letter case only", {200, {}, "<r><fileName>velistodm.xdm</fileName></r>"}, false},
        {"a fault in a 2xx answer is an answer", {200, {}, fakes::soap_fault("boom")}, false},
        {"a missing folder", fault(500, "  Folder /~ADMIN/Velisto does not exist  "), false},
        {"a security violation", fault(500, "x Security violation y"), fail(std::string(text::kPermissionDenied))},
        {"another fault, trimmed", fault(500, "  Internal failure \n"), fail(std::string("Internal failure"))},
        {"an HTML page",
         {500, {{"Content-Type", "text/html"}}, "<html>oops"},
         fail(std::string("SOAP call failed (500 Internal Server Error). Response:\n<html>oops"))},
        {"a status registered as unused",
         {418, {}, "short and stout"},
         fail(std::string("SOAP call failed (418 I'm a teapot). Response:\nshort and stout"))},
        {"an unassigned status", {599, {}, ""}, fail(std::string("SOAP call failed (599 <unknown status code>)."))},
        {"a redirect without location",
         {302, {}, ""},
         fail(std::string("Server redirected (302 Found) instead of answering \u2014 location: None"))},
        {"2xx that is not XML", {200, {}, "not xml"}, fail(std::string(text::kParseFolderContentsFailed))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.push_canned(c.answer);
        // The last segment, VelistoDM.xdm, is the name looked for in the answer, and its letter
        // case counts.
        auto got = catalog_folder_contents(conn, "/~ADMIN/Velisto/VelistoDM.xdm");
        if (c.expected) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, *c.expected);
        } else {
            ASSERT_FALSE(got);
            EXPECT_TRUE(got.error().starts_with(c.expected.error())) << got.error();
        }
    }
    EXPECT_EQ(catalog_folder_contents(conn, "no-slash").error(), "Malformed catalog path: no-slash");
}

// The diagnostics name each status with its reason phrase and show header values byte by byte.
TEST(CatalogCall, DiagnosticsNameTheStatus) {
    fakes::FakeOracle fake;
    connections::Connection conn;
    conn.base_url = fake.base_url();
    conn.username = "ADMIN";
    conn.auth_type = "basic";
    const std::string path = "/~ADMIN/Velisto/VelistoDM.xdm";

    fake.push_canned({200, {}, "<r/>"});
    // GoogleTest allows one stderr capture at a time, so each must be taken with GetCapturedStderr
    // before the next begins.
    testing::internal::CaptureStderr();
    // True here means that the call succeeded; the value inside is false, as the empty root
    // element lists nothing.
    ASSERT_TRUE(catalog_folder_contents(conn, path));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[velisto_objects] response op=getFolderContents status=200 OK body_len=4\n"), std::string::npos)
        << log;

    fake.push_canned({302, {{"Location", "https://idp.example.com/a\\b?n=caf\xC3\xA9"}}, ""});
    testing::internal::CaptureStderr();
    auto redirected = catalog_folder_contents(conn, path);
    log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error(),
              "Server redirected (302 Found) instead of answering \u2014 location: "
              "Some(\"https://idp.example.com/a\\b?n=caf\\xc3\\xa9\")");
    EXPECT_NE(log.find("[velisto_objects] got redirected: status=302 Found "
                       "location=Some(\"https://idp.example.com/a\\b?n=caf\\xc3\\xa9\")\n"),
              std::string::npos)
        << log;

    // Once the C++ escapes are read, the reason is Disk \\srv\share "full". The error returns it
    // unchanged, while the log escapes the double quotes but not the backslashes.
    fake.push_canned({503, {}, fakes::soap_fault("Disk \\\\srv\\share \"full\"")});
    testing::internal::CaptureStderr();
    auto faulted = catalog_folder_contents(conn, path);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(faulted.error(), "Disk \\\\srv\\share \"full\"");
    EXPECT_NE(log.find("status=503 Service Unavailable body_len="), std::string::npos) << log;
    EXPECT_NE(log.find("[velisto_objects] extracted fault: Some(\"Disk \\\\srv\\share \\\"full\\\"\")\n"),
              std::string::npos)
        << log;
}

TEST(CatalogCall, EnvelopeEscapesPathsAndHasItsFixedShape) {
    // The operation name gets its pub: prefix from the function, but a parameter must bring its
    // own. In the value & and the double quote are escaped and the apostrophe is left alone. The
    // comparison is of the whole text, so changed indentation fails it too.
    EXPECT_EQ(catalog_envelope("getFolderContents", {{"pub:folderAbsolutePath", "/~a&b\"'"}}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
              "               xmlns:pub=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">\n"
              "  <soap:Header/>\n"
              "  <soap:Body>\n"
              "    <pub:getFolderContents>\n"
              "      <pub:folderAbsolutePath>/~a&amp;b&quot;'</pub:folderAbsolutePath>\n"
              "    </pub:getFolderContents>\n"
              "  </soap:Body>\n"
              "</soap:Envelope>");
}

}  // namespace
}  // namespace qv::query
