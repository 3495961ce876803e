// fakes/console_session.hpp — an Integration Cloud console session from the stand-in without a browser: the
// tests walk the provider's form and the instance's callback by hand, as the sign-in window would.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "fakes/pod_token.hpp"
#include "fakes/sign_in_hosts.hpp"

namespace qv::test {

// Signs in as `user` (one of fakes::kSignInUsers); the value of the session cookie the console set.
inline std::string fetch_console_session(fakes::SignInHosts& hosts, const std::string& user = "casey") {
    const auto signed_in =
        hosts.answer(fakes::kIdentityHost,
                     fakes::RecordedRequest{"POST",
                                            "/ui/v1/signin",
                                            {},
                                            "username=" + user + "&password=" + fakes::kSignInUsers.find(user)->second +
                                                "&redirect_uri=http%3A%2F%2Finst1.oic.test%2Fic%2Fcallback&state=s"});
    const std::string location = header_of(*signed_in, "Location");
    const std::string code =
        location.substr(location.find("code=") + 5, location.find('&') - location.find("code=") - 5);
    const auto callback =
        hosts.answer(fakes::kOicInstanceHost, fakes::RecordedRequest{"GET", "/ic/callback?code=" + code, {}, ""});
    const std::string set_cookie = header_of(*callback, "Set-Cookie");
    EXPECT_TRUE(set_cookie.starts_with(std::string(fakes::kOicSessionCookie) + "=")) << set_cookie;
    const std::size_t start = set_cookie.find('=') + 1;
    return set_cookie.substr(start, set_cookie.find(';') - start);
}

}  // namespace qv::test
