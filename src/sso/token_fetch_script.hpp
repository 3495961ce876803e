// sso/token_fetch_script.hpp — the token-fetch script (sso/token_fetch.js, built into the program) and the
// script world every sign-in script runs in.
#pragma once
#include <string_view>

namespace qv::sso {

// Scripts of the sign-in run apart from the page's own, which can neither read nor plant their results.
inline constexpr std::string_view kSignInWorld = "quorvane-sign-in";

// Where the script leaves its outcome, as the page-side expression that reads it.
inline constexpr std::string_view kResultExpression = "window.__ssoResult";

std::string_view token_fetch_script();

}  // namespace qv::sso
