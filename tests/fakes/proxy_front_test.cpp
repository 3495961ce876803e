// The stand-in as the proxy the tests route requests through: absolute-form requests reach the sign-in
// hosts by name, unknown hosts get 502, origin-form requests reach the Oracle stand-ins as before, and
// every request is recorded.
#include <gtest/gtest.h>

#include "core/http/client.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/sign_in_hosts.hpp"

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

}  // namespace
}  // namespace qv::test
