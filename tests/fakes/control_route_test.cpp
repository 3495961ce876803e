// qv-fake-oracle's switches as text and its control route: each switch takes its values and refuses the
// rest, and a run sets them over the route while the stand-in serves, puts an integration's archive in
// place, then reads what it saw.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/http/client.hpp"
#include "core/http/encoding.hpp"
#include "fakes/control_route.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "fakes/sign_in_switches.hpp"

namespace qv::test {
namespace {

// One SignInHosts takes all the switches in turn, so each applies on top of those before it. The
// refusals are compared word for word, since the control route returns the same text as the body
// of its 400 reply.
TEST(SignInSwitches, TakeTheirValuesAndRefuseOthers) {
    fakes::SignInHosts hosts;
    for (std::string_view good :
         {"autoLogin=casey,300", "autoLogin=dana", "invalidateSessions", "endPodSessions", "anticsrf=401", "anticsrf=0",
          "tokenRelay=refuse", "tokenRelay=serve", "relayDelay=250", "relayBody=notJson", "payload=exp590",
          "payload=nonAsciiPrn", "landing=homePage", "podPrefix=/fa", "podPrefix=", "providerCookie=session",
          "bounce=autopost", "consoleCookie=bothDiffer", "consoleStaysOnInstance=on"}) {
        EXPECT_EQ(fakes::apply_sign_in_switch(hosts, good), std::nullopt) << good;
    }
    // An empty value is judged switch by switch: "podPrefix=" is accepted above, while
    // "autoLogin=" and "payload=" are refused here. The last entry shows that switch names are
    // case-sensitive.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"autoLogin=", "autoLogin: expected <user>,<delay ms>"},
        {"autoLogin=casey,soon", "autoLogin: expected <user>,<delay ms>"},
        {"anticsrf=42", "anticsrf: expected an HTTP status or 0"},
        {"relayDelay=-5", "relayDelay: expected milliseconds"},
        {"podPrefix=fa/", "podPrefix: expected /<path> or nothing"},
        {"invalidateSessions=now", "invalidateSessions: takes no value"},
        {"bounce=maybe", "bounce: expected autopost|redirect"},
        {"payload=",
         "payload: expected standard|emailOnly|noNames|nonAsciiPrn|twoModFour|threeModFour|expString|"
         "expFraction|exp590|exp601|expNow"},
        {"autologin=casey", "unknown switch: autologin"},
    };
    for (const auto& [text, error] : bad)
        EXPECT_EQ(fakes::apply_sign_in_switch(hosts, text), std::string(error)) << text;
}

// A failed send is reported with EXPECT, which does not stop the test; the caller goes on with a
// default Response, and its own checks run against that.
http::Response call(std::string method, std::string url, std::optional<std::string> body = std::nullopt) {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.body = std::move(body);
    auto response = http::send(request);
    EXPECT_TRUE(response) << request.url;
    return response.value_or(http::Response{});
}

TEST(ControlRoute, SetsSwitchesWhileServingAndReportsWhatArrived) {
    fakes::FakeOracle fake;
    // Port 0 lets the system choose a free port, so parallel test runs do not collide.
    fakes::ControlRoute control(fake, 0);
    const std::string route = control.base_url();
    EXPECT_NE(route, fake.base_url());

    // The two lines end differently on purpose of coverage: CRLF on the first and a bare LF on the
    // second must both be cut off.
    EXPECT_EQ(call("POST", route + "/switch", "autoLogin=casey,50\r\nanticsrf=500\n").status, 204u);
    // The refused line stands in the middle, so both sides can be told apart: tokenRelay=refuse
    // has been applied, while anticsrf=0 is never reached. The 500 set by the previous call must
    // therefore still be in force below.
    const http::Response refused = call("POST", route + "/switch", "tokenRelay=refuse\nbounce=maybe\nanticsrf=0\n");
    EXPECT_EQ(refused.status, 400u);
    EXPECT_EQ(refused.body, "bounce: expected autopost|redirect");

    http::route_through_test_proxy(fake.base_url());
    const std::string provider = "http://" + std::string(fakes::kIdentityHost);
    const std::string pod = "http://" + std::string(fakes::kPodHost);
    const http::Response form = call("GET", provider + "/ui/v1/signin?redirect_uri=x&state=s");
    const http::Response anticsrf = call("GET", pod + "/fscmRestApi/anticsrf");
    http::route_through_test_proxy("");
    EXPECT_NE(form.body.find("\"casey\""), std::string::npos) << "the form signs itself in";
    EXPECT_EQ(anticsrf.status, 500u) << "the line after the refused one was not applied";

    const http::Response log = call("GET", route + "/log");
    ASSERT_EQ(log.status, 200u);
    EXPECT_EQ(log.header("content-type"), "application/json");
    const boost::json::value seen = boost::json::parse(log.body);
    const boost::json::array& requests = seen.at("requests").as_array();
    // This is an ASSERT because the elements are indexed below. Exactly two also shows that the
    // calls to the control route itself are not in the log.
    ASSERT_EQ(requests.size(), 2u);
    const auto text = [](const boost::json::value& v) { return std::string(v.as_string()); };
    EXPECT_EQ(text(requests[0].at("method")), "GET");
    EXPECT_EQ(text(requests[0].at("target")), provider + "/ui/v1/signin?redirect_uri=x&state=s");
    EXPECT_EQ(text(requests[1].at("target")), pod + "/fscmRestApi/anticsrf");
    // The form was fetched once but never submitted, so one form is counted and there are no
    // tokens or console cookies.
    EXPECT_EQ(seen.at("formsServed").as_int64(), 1);
    EXPECT_TRUE(seen.at("tokens").as_array().empty());
    EXPECT_TRUE(seen.at("consoleCookies").as_array().empty());

    // The archive an integration exports, put in place over the route.
    const std::string archive("PK\x03\x04 lies \0 and more", 21);
    // The length of 21 given to the archive keeps the zero byte in its middle and takes in the
    // literal's closing one too, so equality below proves that the body is not cut at a zero byte.
    // The %7C in the target decodes to "|".
    EXPECT_EQ(call("PUT", route + "/oic/archives/HELLO_WORLD%7C01.00.0000", archive).status, 204u);
    http::Request exported;
    exported.url = fake.base_url() + "/ic/api/integration/v1/integrations/HELLO_WORLD%7C01.00.0000/archive";
    exported.headers = {{"Authorization", http::basic_authorization(fake.options().username, fake.options().password)}};
    const auto served = http::send(exported);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, archive);
    // The method is checked before the id, so a GET is refused with 405 whatever follows the
    // prefix; with the right method, an empty id gives 400.
    EXPECT_EQ(call("GET", route + "/oic/archives/X").status, 405u);
    EXPECT_EQ(call("PUT", route + "/oic/archives/", "x").status, 400u);

    EXPECT_EQ(call("GET", route + "/switch").status, 405u);
    EXPECT_EQ(call("POST", route + "/log", "").status, 405u);
    EXPECT_EQ(call("GET", route + "/elsewhere").status, 404u);
}

}  // namespace
}  // namespace qv::test
