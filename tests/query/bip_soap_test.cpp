// The one BI Publisher SOAP POST behind the runReport call and the catalog calls: authentication, the
// headers, the certificate rule, how each caller words and logs a failed send, and the head of a body.
#include "query/bip_soap.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_oracle.hpp"
#include "query/bip_run_sql.hpp"
#include "query/velisto_objects.hpp"

namespace qv::query {
namespace {

connections::Connection basic_connection(const std::string& base_url) {
    connections::Connection c;
    c.nickname = "Pod";
    c.base_url = base_url;
    c.username = "ADMIN";
    c.password = "Welcome1";
    c.auth_type = "basic";
    c.kind = "fusion";
    return c;
}

TEST(BipSoapPost, AuthenticatesAndNamesTheActionAsTheCallerAsks) {
    fakes::FakeOracle fake;
    auto conn = basic_connection(fake.base_url() + "//");
    fake.push_canned({500, {}, "answer"});
    auto basic = bip_soap_post(conn, {"velisto_objects", "", "<e/>"});
    ASSERT_TRUE(basic) << bip_post_error_text(basic.error(), "not signed in");
    EXPECT_EQ(basic->status, 500);  // any status is an answer for the caller to read
    EXPECT_EQ(basic->body, "answer");

    conn.auth_type = "sso";
    conn.sso_token = "tok";
    fake.push_canned({200, {}, ""});
    ASSERT_TRUE(bip_soap_post(conn, {"fusion_client", "runReport", "<r/>"}));

    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/xmlpserver/services/PublicReportWSSService");
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("content-type"), "application/soap+xml; charset=utf-8");
    EXPECT_EQ(seen[0].header("authorization"), "Basic QURNSU46V2VsY29tZTE=");
    EXPECT_EQ(seen[0].header("soapaction"), std::nullopt);
    EXPECT_EQ(seen[0].body, "<e/>");
    EXPECT_EQ(seen[1].header("authorization"), "Bearer tok");
    EXPECT_EQ(seen[1].header("soapaction"), "runReport");
}

TEST(BipSoapPost, AnSsoConnectionWithoutItsTokenSendsNothing) {
    fakes::FakeOracle fake;
    auto conn = basic_connection(fake.base_url());
    conn.auth_type = "sso";
    EXPECT_FALSE(bip_signed_in(conn));
    testing::internal::CaptureStderr();
    auto posted = bip_soap_post(conn, {"velisto_objects", "", "<e/>"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(posted);
    EXPECT_TRUE(std::holds_alternative<NotSignedIn>(posted.error()));
    EXPECT_EQ(bip_post_error_text(posted.error(), "sign in first"), "sign in first");
    EXPECT_TRUE(fake.requests().empty());

    conn.auth_type = "SSO";  // not exactly "sso": Basic, no token needed
    EXPECT_TRUE(bip_signed_in(conn));
}

TEST(BipSoapPost, CertificatesAreCheckedWhateverTheConnectionAllows) {
    fakes::FakeOracleOptions options;
    options.tls = true;
    fakes::FakeOracle fake(options);
    auto conn = basic_connection(fake.base_url());
    conn.allow_invalid_certs = true;
    auto posted = bip_soap_post(conn, {"velisto_objects", "", "<e/>"});
    ASSERT_FALSE(posted);
    const auto* sent = std::get_if<http::SendError>(&posted.error());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->stage, http::SendStage::Send);
    EXPECT_TRUE(fake.requests().empty());
}

// Both callers give the send's text and write the line of its stage under their own area; the line
// carries the transport's words after the stage's own opening.
TEST(BipSoapPost, EachCallerWordsAndLogsAFailedSend) {
    std::string dead_url;
    {
        fakes::FakeOracle gone;
        dead_url = gone.base_url();
    }
    fakes::FakeOracle fake;
    fake.set_truncate_body(true);

    using Call = std::function<std::string(const connections::Connection&)>;
    struct Caller {
        std::string_view area;
        Call call;
    };
    const Caller callers[] = {
        {"fusion_client", [](const auto& c) { return bip_run_sql(c, "select 1 from dual", {}, 0, -1, 20).error(); }},
        {"velisto_objects", [](const auto& c) { return catalog_soap_post(c, "<e/>", "getFolderContents").error(); }},
    };
    struct Failure {
        std::string_view what;
        std::string base_url;
        std::string_view opening;
        std::string_view line;
    };
    const Failure failures[] = {
        {"no connection", dead_url, "Request failed: ", "request failed: "},
        {"the body breaks off", fake.base_url(), "Failed to read response body: ", "failed to read response body: "},
    };
    for (const auto& caller : callers) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(caller.area) + ": " + std::string(f.what));
            fake.push_canned({500, {}, std::string(1000, 'x')});
            testing::internal::CaptureStderr();
            const std::string error = caller.call(basic_connection(f.base_url));
            const std::string log = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(error.starts_with(f.opening)) << error;
            const std::string detail = error.substr(f.opening.size());
            EXPECT_FALSE(detail.empty());
            EXPECT_NE(log.find("[" + std::string(caller.area) + "] " + std::string(f.line) + detail + "\n"),
                      std::string::npos)
                << log;
        }
    }
}

TEST(BipSoapAnswer, HeadCharsCountsCharactersNotBytes) {
    std::string text;
    for (int i = 0; i < 4001; ++i)
        text += "\u00e9";
    EXPECT_EQ(head_chars(text).size(), 8000u);
    EXPECT_EQ(head_chars("short"), "short");
}

}  // namespace
}  // namespace qv::query
