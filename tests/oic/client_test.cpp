// The Integration Cloud call against the stand-in, at its own origin (Basic connections): the request as
// the service sees it, what is refused before anything is sent, and every kind of answer.
#include "oic/client.hpp"

#include <gtest/gtest.h>

#include "fakes/oic_service.hpp"
#include "oic/oic_support.hpp"
#include "oic/paths.hpp"
#include "support/base_url_forms.hpp"
#include "support/other_host.hpp"

namespace qv::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

oic::OicRequest list_request(oic::QueryPairs query = {{"limit", "1"}}) {
    oic::OicRequest r;
    r.path = oic::oic_integrations_path();
    r.query = std::move(query);
    return r;
}

TEST(OicCall, BasicRequestAsTheServiceSeesIt) {
    fakes::FakeOracle fake;
    // A path, a trailing slash and blanks around the base URL: only the origin counts for Basic.
    const auto conn = oic_connection("  " + fake.base_url() + "/ic/home/  ");
    const auto listed = oic::send_oic_request(conn, list_request({{"limit", "1"}, {"q", "{code:'X'}"}}));
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_NE(listed->find("\"items\""), std::string::npos);

    oic::OicRequest submit;
    submit.path = oic::oic_schedule_jobs_path("HELLO_WORLD", "01.00.0000");
    submit.method = "POST";
    submit.body = oic::submit_parameters_body(boost::json::object{{"runDate", "2026-01-01"}, {"batch", 7}});
    ASSERT_TRUE(oic::send_oic_request(conn, std::move(submit)));

    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    // Form encoding of the query; no instance pair for Basic.
    EXPECT_EQ(seen[0].target, "/ic/api/integration/v1/integrations?limit=1&q=%7Bcode%3A%27X%27%7D");
    EXPECT_EQ(headers_among(seen[0], {"accept", "authorization", "cookie", "content-type"}),
              (Pairs{{"Accept", "application/json"}, {"Authorization", "Basic QURNSU46V2VsY29tZTE="}}));
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].target, "/ic/api/integration/v1/integrations/HELLO_WORLD%7C01.00.0000/schedule/jobs");
    EXPECT_EQ(headers_among(seen[1], {"accept", "authorization", "cookie", "content-type"}),
              (Pairs{{"Accept", "application/json"},
                     {"Authorization", "Basic QURNSU46V2VsY29tZTE="},
                     {"Content-Type", "application/json"}}));
    EXPECT_EQ(seen[1].body,
              R"({"parameterValues":[{"name":"batch","value":"7"},{"name":"runDate","value":"2026-01-01"}]})");
}

// Rules that depend only on how the caller and the connection spell things.
TEST(OicCall, MethodAuthAndQuerySpellings) {
    fakes::FakeOracle fake;
    struct Case {
        const char* name;
        std::string auth_type;
        std::string_view method;
        oic::QueryPairs query;
        std::string password;
        std::string method_seen;
        std::string target;
        std::string authorization;
    };
    const std::string root = "/ic/api/integration/v1/integrations";
    const Case cases[] = {
        // "SSO" is not "sso": Basic, and no instance even for an instance-shaped host.
        {"SSO in capitals",
         "SSO",
         "GET",
         {{"limit", "1"}},
         "Welcome1",
         "GET",
         root + "?limit=1",
         "Basic QURNSU46V2VsY29tZTE="},
        {"post in lower case", "basic", "post", {}, "Welcome1", "GET", root, "Basic QURNSU46V2VsY29tZTE="},
        {"empty auth type", "", "GET", {}, "Welcome1", "GET", root, "Basic QURNSU46V2VsY29tZTE="},
        // The password is empty: the user name and the colon still go.
        {"empty password", "basic", "GET", {}, "", "GET", root, "Basic QURNSU46"},
        {"blank and plus",
         "basic",
         "GET",
         {{"a b", "c+d*~"}},
         "Welcome1",
         "GET",
         root + "?a+b=c%2Bd*%7E",
         "Basic QURNSU46V2VsY29tZTE="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_records();
        auto conn = oic_connection(fake.base_url(), c.auth_type);
        conn.password = c.password;
        auto request = list_request(c.query);
        request.method = c.method;
        static_cast<void>(oic::send_oic_request(conn, std::move(request)));
        const auto seen = fake.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.method_seen);
        EXPECT_EQ(seen[0].target, c.target);
        EXPECT_EQ(seen[0].header("authorization"), c.authorization);
        EXPECT_EQ(seen[0].header("cookie"), std::nullopt);
    }
}

TEST(OicCall, RefusedBeforeAnythingIsSent) {
    fakes::FakeOracle fake;
    struct Case {
        const char* name;
        connections::Connection connection;
        std::string error;
    };
    const std::string needs_instance(oic::text::kNeedsInstanceUrl);
    const auto sso = [&](std::string base, std::optional<std::string> token) {
        auto c = oic_connection(std::move(base), "sso");
        c.sso_token = std::move(token);
        return c;
    };
    auto control_user = oic_connection(fake.base_url());
    control_user.username = "ADMIN\r\nX-Evil: 1";
    const Case cases[] = {
        {"never signed in", sso("https://inst1.oic.test", std::nullopt),
         "This connection uses SSO but hasn't logged in yet."},
        {"the design host", sso("https://design.oic.test", "t"), needs_instance},
        {"the design host in capitals", sso("https://DESIGN.oic.test/ic/home", "t"), needs_instance},
        {"two labels", sso("https://oic.test", "t"), needs_instance},
        // No instance is looked for before the token: an unusable URL says so first.
        {"two labels, never signed in", sso("https://oic.test", std::nullopt), needs_instance},
        {"token with a line break", sso("http://inst1.oic.test", "abc\r\nX-Evil: 1"),
         "Request failed: the value of header `Cookie` holds a control character"},
        {"user name with a line break", control_user, "Request failed: the user name holds a control character"},
        // Only http and https are spoken: a file URL reads nothing.
        {"file URL", oic_connection("file:///etc/passwd"), "Request failed: the base URL must be http or https"},
        // The design host's text rule works on text: what it gives is read as any base URL.
        {"single sign-on, another host after a backslash", sso("http://inst1.oic.test\\@other.oic.test", "t"),
         "Request failed: the base URL must not contain \"\\\""},
        {"single sign-on, another host after user information", sso("http://inst1.oic.test@other.oic.test", "t"),
         "Request failed: the base URL must not contain a user name or password (an \"@\" before the host)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = oic::send_oic_request(c.connection, list_request());
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), c.error);
        EXPECT_EQ(sent.error().find("abc"), std::string::npos);  // never the token
    }
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(needs_instance,
              "This SSO connection needs the instance URL, not the design host \u2014" + std::string(18, ' ') +
                  "e.g. https://myinstance.integration.us-ashburn-1.ocp.oraclecloud.com." + std::string(18, ' ') +
                  "The design host and the instance parameter are derived from it.");
}

// Over base URLs that name the stand-in and another host at once, with either sign-in: the other host
// never hears from the client; a form read as the stand-in's URL reaches it with Basic.
TEST(OicCall, NothingGoesToAnotherHostNamedInTheBaseUrl) {
    fakes::FakeOracle fake;
    OtherHost other;
    for (const auto& form : kBaseUrlForms) {
        for (const std::string auth : {"basic", "sso"}) {
            SCOPED_TRACE(std::string(form.name) + ", " + auth);
            auto connection = oic_connection(base_url_of(form, authority_of(fake.base_url()), other.authority()), auth);
            connection.sso_token = "cookie-for-the-pod";
            const std::size_t before = fake.requests().size();
            const auto sent = oic::send_oic_request(connection, list_request());
            EXPECT_EQ(other.received(), "");
            if (auth == "basic" && form.read_as_pod) {
                EXPECT_TRUE(sent) << sent.error();
            } else {
                ASSERT_FALSE(sent);
                EXPECT_TRUE(sent.error().starts_with("Request failed: the base URL ")) << sent.error();
                EXPECT_EQ(fake.requests().size(), before);
            }
        }
    }
}

TEST(OicCall, EveryKindOfAnswer) {
    fakes::FakeOracle fake;
    const auto conn = oic_connection(fake.base_url());
    const auto repeated = [](std::string_view words, std::size_t n) {
        std::string s;
        while (s.size() < n)
            s += words;
        return s.substr(0, n);
    };
    struct Case {
        const char* name;
        fakes::OicFault fault;
        std::size_t body_bytes;
        bool ok;
        std::string outcome;  // the body, or the error text
    };
    const Case cases[] = {
        {"204", fakes::OicFault::NoContent, 0, true, ""},
        {"empty 200", fakes::OicFault::EmptyBody, 0, true, ""},
        {"HTML with 200", fakes::OicFault::Html, 0, true,
         "<!DOCTYPE html><html><body><form>Sign in to Oracle Integration</form></body></html>"},
        {"302 with a location", fakes::OicFault::Redirect, 0, false,
         "Server redirected (302 Found) instead of answering \u2014 location: "
         "Some(\"https://login.example.test/sso?next=\\\"home\\\"&lang=fran\\xc3\\xa7\")"},
        {"302 without one", fakes::OicFault::RedirectNoLocation, 0, false,
         "Server redirected (302 Found) instead of answering \u2014 location: None"},
        {"404 of 500 bytes", fakes::OicFault::NotFound, 500, false,
         "OIC call failed (404): " + repeated("Resource not found. ", 500)},
        {"404 of 2000 bytes", fakes::OicFault::NotFound, 2000, false,
         "OIC call failed (404): " + repeated("Resource not found. ", 500) + "\u2026"},
        {"401 of 2000 bytes", fakes::OicFault::Unauthorized, 2000, false,
         "OIC call failed (401): " + repeated("Unauthorized. ", 500) + "\u2026"},
        {"500 with invalid UTF-8", fakes::OicFault::ServerError, 0, false,
         "OIC call failed (500): Internal \uFFFD error \uFFFD( in \uFFFD flow"},
        {"more promised, nothing given", fakes::OicFault::EndlessPages, 0, true,
         R"({"items":[],"hasMore":true,"count":0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.oic_service().set_fault(c.fault, c.body_bytes);
        const auto sent = oic::send_oic_request(conn, list_request());
        ASSERT_EQ(sent.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *sent : sent.error(), c.outcome);
    }
    // An instance that does not take `q` refuses the filtered listing only.
    fake.oic_service().set_fault(fakes::OicFault::None);
    fake.oic_service().set_refuse_q(true);
    EXPECT_EQ(
        oic::send_oic_request(conn, list_request({{"q", "{code:'X'}"}})).error(),
        R"(OIC call failed (400): {"status":400,"title":"Bad Request","detail":"The query parameter q is not supported"})");
    EXPECT_TRUE(oic::send_oic_request(conn, list_request()));
}

// Names from outside stay inside their segment: ".." is no step up once the path is sent.
TEST(OicCall, PathsGoOutAsBuilt) {
    fakes::FakeOracle fake;
    oic::OicRequest request;
    request.path = oic::oic_lookup_path("..");
    const auto sent = oic::send_oic_request(oic_connection(fake.base_url()), std::move(request));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(),
              R"(OIC call failed (404): {"status":404,"title":"Not Found","detail":"Lookup .. was not found"})");
    EXPECT_EQ(fake.requests().at(0).target, "/ic/api/integration/v1/lookups/%2E%2E");
}

TEST(OicCall, CertificatesAreAlwaysChecked) {
    fakes::FakeOracleOptions options;
    options.tls = true;
    fakes::FakeOracle fake(options);
    auto conn = oic_connection(fake.base_url());
    conn.allow_invalid_certs = true;  // not applied to Integration Cloud calls
    const auto sent = oic::send_oic_request(conn, list_request());
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().starts_with("Request failed: ")) << sent.error();
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace qv::test
