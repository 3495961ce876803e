// fakes/pod_token.hpp — a token from the pod stand-in without a browser: the tests walk the provider's
// form, the pod's callback, anti-CSRF and the token relay by hand, as a signed-in page would.
#pragma once
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "fakes/sign_in_hosts.hpp"

namespace qv::test {

inline std::string header_of(const fakes::CannedResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
        if (key == name) return value;
    return "";
}

// Signs in as `user` (one of fakes::kSignInUsers) and asks the relay for a token; the token.
inline std::string fetch_pod_token(fakes::SignInHosts& hosts, const std::string& user = "casey") {
    const auto request = [](std::string method, std::string target, fakes::Headers headers = {},
                            std::string body = "") {
        return fakes::RecordedRequest{std::move(method), std::move(target), std::move(headers), std::move(body)};
    };
    const auto signed_in = hosts.answer(
        fakes::kIdentityHost, request("POST", "/ui/v1/signin", {},
                                      "username=" + user + "&password=" + fakes::kSignInUsers.find(user)->second +
                                          "&redirect_uri=http%3A%2F%2Fpod1.fa.test%2Foam%2Fsso%2Fcallback&state=s"));
    const std::string location = header_of(*signed_in, "Location");
    const std::string code =
        location.substr(location.find("code=") + 5, location.find('&') - location.find("code=") - 5);
    const auto callback = hosts.answer(fakes::kPodHost, request("GET", "/oam/sso/callback?code=" + code));
    const std::string set_cookie = header_of(*callback, "Set-Cookie");
    const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
    const auto csrf = hosts.answer(fakes::kPodHost, request("GET", "/fscmRestApi/anticsrf", {{"Cookie", cookie}}));
    const std::string xsrf(boost::json::parse(csrf->body).at("xsrftoken").as_string());
    const auto relay = hosts.answer(
        fakes::kPodHost, request("GET", "/fscmRestApi/tokenrelay", {{"Cookie", cookie}, {"X-XSRF-TOKEN", xsrf}}));
    EXPECT_EQ(relay->status, 200u) << relay->body;
    return std::string(boost::json::parse(relay->body).at("access_token").as_string());
}

}  // namespace qv::test
