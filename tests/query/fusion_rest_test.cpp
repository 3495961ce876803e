// The Fusion REST call against the local stand-in.
#include "query/fusion_rest.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/http/encoding.hpp"
#include "fakes/fake_oracle.hpp"

namespace qv::test {
namespace {

using query::FusionRestRequest;
using query::RestMethod;

// Checks how a Fusion REST request becomes a URL, headers and a body, and how an answer or a
// failure comes back. The fixture tests call through conn_ to a FakeOracle that records what
// arrives: a test may queue a canned answer with push_canned before the call that takes it, or let
// the fake answer itself, and then reads requests(). The URL test needs no server. The TLS test
// starts a fake of its own, since it needs other options.
constexpr std::string_view kEcho = "/fscmRestApi/resources/11.13.18.05/echo";

class FusionRestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The two extra slashes must go before the path is joined on; SendsWhatItIsGiven sees this
        // in the recorded target, which starts with a single slash.
        conn_.base_url = fake_.base_url() + "//";
        conn_.username = "ADMIN";
        conn_.password = "Welcome1";
    }

    // Sets a content type for a GET too, so that a test can see it left out when the request has
    // no body.
    static FusionRestRequest request(RestMethod method, std::string path) {
        FusionRestRequest r;
        r.method = method;
        r.path = std::move(path);
        r.accept = "application/json";
        r.content_type = "application/vnd.oracle.adf.resourceitem+json";
        return r;
    }

    // Declared before conn_ and so built first; SetUp needs its address. GoogleTest makes a new
    // fixture for each test, so records and queued answers don't carry over.
    fakes::FakeOracle fake_;
    connections::Connection conn_;
};

TEST(FusionRestUrl, BasePathAndFormEncodedQuery) {
    struct Case {
        std::string_view base;
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;
        std::string_view url;
    };
    // A space in a value becomes +, and characters with a meaning in a query are percent-encoded:
    // Name='x&y' gives Name%3D%27x%26y%27. A path that already has a ? is continued with &, and a
    // fragment stays last, so /r#top with a=1 gives /r?a=1#top.
    const Case cases[] = {
        {"https://pod.example.com//",
         "/fscmRestApi/resources/11.13.18.05/setupTasks",
         {},
         "https://pod.example.com/fscmRestApi/resources/11.13.18.05/setupTasks"},
        {"https://pod.example.com", "/r", {{"limit", "10"}, {"q", "a b"}}, "https://pod.example.com/r?limit=10&q=a+b"},
        {"https://pod.example.com",
         "/r?onlyData=true",
         {{"q", "Name='x&y'"}},
         "https://pod.example.com/r?onlyData=true&q=Name%3D%27x%26y%27"},
        {"https://pod.example.com", "/r#top", {{"a", "1"}}, "https://pod.example.com/r?a=1#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        FusionRestRequest r;
        r.path = c.path;
        r.query = c.query;
        EXPECT_EQ(query::fusion_rest_url(url::read_base_url(c.base).value(), r), c.url);
    }
}

TEST_F(FusionRestTest, SendsWhatItIsGiven) {
    auto get = request(RestMethod::Get, std::string(kEcho));
    get.query = {{"limit", "10"}, {"q", "a b"}};
    get.rest_framework_version = "4";
    conn_.password = "";  // Basic still goes, with the empty password (answered canned: the stand-in would refuse it)
    fake_.push_canned({200, {{"Content-Type", "application/json"}}, "{}"});
    auto answer = query::fusion_rest_call(conn_, get);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->content_type, "application/json");

    auto post = request(RestMethod::Patch, std::string(kEcho) + "/1");
    // b stands before a here so that the sorted body expected below differs from the input; the
    // escaped letter must go out as its two UTF-8 bytes, C3 A9.
    post.body = boost::json::parse(R"({"b":[1,2.5,"x\u00e9"],"a":null})");
    conn_.auth_type = "sso";
    conn_.sso_token = "fake-sso-token";
    ASSERT_TRUE(query::fusion_rest_call(conn_, post));

    const auto seen = fake_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, std::string(kEcho) + "?limit=10&q=a+b");
    EXPECT_EQ(seen[0].header("accept"), "application/json");
    EXPECT_EQ(seen[0].header("rest-framework-version"), "4");
    EXPECT_EQ(seen[0].header("authorization"), http::basic_authorization("ADMIN", ""));
    EXPECT_EQ(seen[0].header("content-type"), std::nullopt);
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[1].method, "PATCH");
    EXPECT_EQ(seen[1].header("authorization"), "Bearer fake-sso-token");
    EXPECT_EQ(seen[1].header("content-type"), "application/vnd.oracle.adf.resourceitem+json");
    EXPECT_EQ(seen[1].header("rest-framework-version"), std::nullopt);
    // Compact, with the members in byte order of their keys.
    EXPECT_EQ(seen[1].body, "{\"a\":null,\"b\":[1,2.5,\"x\xC3\xA9\"]}");
}

TEST_F(FusionRestTest, AnswersAndFailures) {
    // 500 characters in 1000 bytes: the limit on a quoted body counts characters, so this one
    // passes whole, without the ellipsis.
    std::string accents;
    for (int i = 0; i < 500; ++i)
        accents += "\xC3\xA9";
    struct Case {
        std::string name;
        fakes::CannedResponse answer;
        std::optional<std::string> error;  // none: a success
    };
    // A quoted header value escapes the double quote, leaves a backslash as it is and shows bytes
    // outside ASCII in hex. A missing header reads None. The body is cut after 500 characters: 600
    // give 500 and an ellipsis, exactly 500 give no ellipsis.
    const Case cases[] = {
        {"redirect with location",
         {302, {{"Location", "https://idp.example.com/sso?x=\"1\""}}, "moved"},
         "Server redirected (302 Found) instead of answering \u2014 location: "
         "Some(\"https://idp.example.com/sso?x=\\\"1\\\"\")"},
        {"location with a backslash and UTF-8",
         {307, {{"Location", "https://idp.example.com/a\\b?n=caf\xC3\xA9"}}, ""},
         "Server redirected (307 Temporary Redirect) instead of answering \u2014 location: "
         "Some(\"https://idp.example.com/a\\b?n=caf\\xc3\\xa9\")"},
        {"redirect without location",
         {303, {}, ""},
         "Server redirected (303 See Other) instead of answering \u2014 location: None"},
        {"600 characters",
         {404, {}, std::string(600, 'n')},
         "Fusion REST call failed (404): " + std::string(500, 'n') + "\u2026"},
        {"exactly 500 characters",
         {500, {}, std::string(500, 'n')},
         "Fusion REST call failed (500): " + std::string(500, 'n')},
        {"500 two-byte characters", {401, {}, accents}, "Fusion REST call failed (401): " + accents},
        {"no content", {204, {}, ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.clear_records();
        fake_.push_canned(c.answer);
        auto answer = query::fusion_rest_call(conn_, request(RestMethod::Get, std::string(kEcho)));
        EXPECT_EQ(fake_.requests().size(), 1u);  // never followed
        if (c.error) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), *c.error);
        } else {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(answer->status, 204);
            EXPECT_EQ(answer->content_type, "");
            EXPECT_EQ(answer->body, "");
        }
    }

    // The request asks for application/json, yet a text/plain answer is a success: neither the
    // type nor the encoding of the body is checked.
    fake_.push_canned({200, {{"Content-Type", "text/plain; charset=\xC3\xA9"}}, "\xFF\xFE raw"});
    auto raw = query::fusion_rest_call(conn_, request(RestMethod::Get, std::string(kEcho)));
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(raw->content_type, "");      // not visible ASCII
    EXPECT_EQ(raw->body, "\xFF\xFE raw");  // the bytes as they came
}

TEST_F(FusionRestTest, RefusedBeforeAnythingIsSent) {
    struct Case {
        std::string name;
        std::string base;
        std::string path;
        std::string error;
    };
    const std::string base = fake_.base_url();
    const std::string port = std::to_string(fake_.port());
    // Without a leading slash a path could change the host it is joined to: a host followed by
    // @evil.example/x makes evil.example the host. In the last row base and path together spell
    // the fake's own address, so a request let through would be recorded.
    const Case cases[] = {
        {"user information", base, "@evil.example/x", "Request failed: the path must begin with \"/\""},
        {"longer host name", base, ".evil.example/x", "Request failed: the path must begin with \"/\""},
        {"another port", base, ":1/x", "Request failed: the path must begin with \"/\""},
        {"a base without a host", "http:", "//127.0.0.1:" + port + std::string(kEcho), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conn_.base_url = c.base;
        auto answer = query::fusion_rest_call(conn_, request(RestMethod::Get, c.path));
        ASSERT_FALSE(answer);
        if (!c.error.empty())
            EXPECT_EQ(answer.error(), c.error);
        else
            EXPECT_TRUE(answer.error().starts_with("Request failed: ")) << answer.error();
    }

    conn_.base_url = base;
    conn_.auth_type = "sso";
    EXPECT_EQ(query::fusion_rest_call(conn_, request(RestMethod::Get, std::string(kEcho))).error(),
              "This connection uses SSO but hasn't logged in yet.");
    // Sent as it stands, the line break would end the Authorization header and start a second one.
    conn_.sso_token = "a\r\nX-Injected: 1";
    EXPECT_TRUE(query::fusion_rest_call(conn_, request(RestMethod::Get, std::string(kEcho)))
                    .error()
                    .starts_with("Request failed: "));
    // Nothing clears the records in this test, so this covers all six calls.
    EXPECT_TRUE(fake_.requests().empty());
}

// The same request goes out twice and only allow_invalid_certs changes in between, so the first
// failure must come from the check of the fake's certificate.
TEST(FusionRestTls, HonoursAllowInvalidCerts) {
    fakes::FakeOracleOptions options;
    options.tls = true;
    fakes::FakeOracle fake(options);
    connections::Connection conn;
    conn.base_url = fake.base_url();
    conn.username = "ADMIN";
    conn.password = "Welcome1";
    FusionRestRequest r;
    r.path = std::string(kEcho);
    r.accept = "*/*";
    EXPECT_TRUE(query::fusion_rest_call(conn, r).error().starts_with("Request failed: "));
    conn.allow_invalid_certs = true;
    const auto answer = query::fusion_rest_call(conn, r);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
}

}  // namespace
}  // namespace qv::test
