// fakes/sign_in_switches.hpp — the sign-in hosts' switches written as text, as qv-fake-oracle takes them on
// its command line (--switch) and on its control route: "name=value", or a bare name for an action.
//
//   autoLogin=<user>,<delay ms>   the form fills and submits itself
//   invalidateSessions            every provider, pod and console session ends
//   endPodSessions                the pod's sessions end, the provider's stay
//   anticsrf=<status>             anticsrf answers this status (0: as usual)
//   tokenRelay=refuse|serve       tokenrelay refuses with 403, or serves again
//   relayDelay=<ms>               tokenrelay answers after this long
//   relayBody=token|notJson|noAccessToken
//   payload=standard|emailOnly|noNames|nonAsciiPrn|twoModFour|threeModFour|expString|expFraction|exp590|exp601|expNow
//   landing=welcome|homePage      where the pod's callback lands
//   podPrefix=<path>              the pod's pages sit under this path ("" for none)
//   providerCookie=persistent|session
//   bounce=redirect|autopost
//   consoleCookie=shared|instance|design|bothDiffer|lowerCase
//   consoleStaysOnInstance=on|off
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fakes {

class SignInHosts;

// Applies one switch; the error text when it is unknown or its value does not fit (nothing is changed then).
std::optional<std::string> apply_sign_in_switch(SignInHosts& hosts, std::string_view text);

// The names of every switch, for usage texts.
std::vector<std::string_view> sign_in_switch_names();

}  // namespace qv::fakes
