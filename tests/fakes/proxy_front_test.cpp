// The stand-in as the proxy the tests route requests through: absolute-form requests reach the sign-in
// hosts by name, unknown hosts get 502, origin-form requests reach the Oracle stand-ins as before, and
// every request is recorded.
#include <gtest/gtest.h>

#include "core/http/client.hpp"
#include "core/http/encoding.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/pod_token.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "query/runreport_request.hpp"

namespace qv::test {
namespace {

TEST(ProxyFront, DispatchesByHostAndRefusesUnknownHosts) {
    fakes::FakeOracle fake;
    const auto get = [](const std::string& url) {
        http::Request request;
        request.url = url;
        auto response = http::send(request);
        EXPECT_TRUE(response) << url;
        return response.value_or(http::Response{});
    };
    // Direct, the stand-in answers as itself.
    EXPECT_EQ(get(fake.base_url() + "/fscmRestApi/anticsrf").status, 401u);  // the REST stand-in's 401

    http::route_through_test_proxy(fake.base_url());
    const std::string pod = "http://" + std::string(fakes::kPodHost);
    const http::Response welcome = get(pod + "/fscmUI/faces/FuseWelcome");
    EXPECT_EQ(welcome.status, 302u);
    EXPECT_EQ(get(pod + "/fscmRestApi/anticsrf").status, 401u);
    EXPECT_EQ(get("http://" + std::string(fakes::kIdentityHost) + "/ui/v1/signin").status, 200u);
    EXPECT_EQ(get("http://elsewhere.example.com/").status, 502u);
    http::route_through_test_proxy("");

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].target, pod + "/fscmUI/faces/FuseWelcome");
    EXPECT_EQ(requests[4].target, "http://elsewhere.example.com/");
}

// The pod's report service and REST take a token only while it lives and only when the pod issued it (or
// it is the stand-in's fixed token), and run the report as that token's user; any other caller gets 401,
// the report service's without a body.
TEST(ProxyFront, ThePodsServicesTakeOnlyTheTokensItIssued) {
    fakes::FakeOracle fake;
    const std::string casey = fetch_pod_token(fake.sign_in_hosts(), "casey");
    fake.sign_in_hosts().set_token_payload(fakes::TokenPayload::ExpNow);
    const std::string expired = fetch_pod_token(fake.sign_in_hosts(), "dana");
    struct Case {
        const char* name;
        std::string authorization;
        std::string report_user;
        unsigned status;
        bool found;  // the report was found in that user's folder
    };
    const Case cases[] = {
        {"issued", "Bearer " + casey, "casey", 200, true},
        {"issued, another's folder", "Bearer " + casey, "ADMIN", 500, false},
        {"fixed token", "Bearer fake-sso-token", "ADMIN", 200, true},
        {"basic", http::basic_authorization("ADMIN", "Welcome1"), "ADMIN", 200, true},
        {"expired", "Bearer " + expired, "dana", 401, false},
        {"unknown", "Bearer " + casey + "x", "casey", 401, false},
        {"not bearer", "Token " + casey, "casey", 401, false},
        {"empty bearer", "Bearer ", "ADMIN", 401, false},
        {"none", "", "casey", 401, false},
    };
    http::route_through_test_proxy(fake.base_url());
    const std::string pod = "http://" + std::string(fakes::kPodHost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto envelope = query::build_run_report_envelope("select 1 from dual", {}, 0, 10, 100,
                                                         query::velisto_report_path(c.report_user));
        ASSERT_TRUE(envelope);
        http::Request report;
        report.method = "POST";
        report.url = pod + std::string(query::kReportServicePath);
        report.headers = {{"Content-Type", std::string(query::kSoapContentType)}};
        if (!c.authorization.empty()) report.headers.push_back({"Authorization", c.authorization});
        report.body = *envelope;
        auto answer = http::send(report);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, c.status) << answer->body;
        if (c.status == 401) {
            EXPECT_EQ(answer->body, "");
        } else {
            EXPECT_EQ(answer->body.find("Report not found") == std::string::npos, c.found) << answer->body;
        }

        http::Request rest;
        rest.url = pod + "/fscmRestApi/resources/latest/echo/x";
        if (!c.authorization.empty()) rest.headers = {{"Authorization", c.authorization}};
        auto rest_answer = http::send(rest);
        ASSERT_TRUE(rest_answer) << rest_answer.error();
        EXPECT_EQ(rest_answer->status, c.status == 401 ? 401u : 200u);
    }
    http::route_through_test_proxy("");
}

}  // namespace
}  // namespace qv::test
