// sso/fusion_capture.hpp — the capture of a Fusion sign-in: it watches the pages that finish loading in the
// sign-in window, decides when the window shows an authenticated Fusion page of the pod, and then, on a
// thread of its own, has that page fetch an access token with its own cookies. One outcome goes to the
// waiting sign-in through the `OutcomeSlot`; a silent sign-in that meets the identity provider reports
// "SSO session expired" at once.
#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/url/url.hpp"
#include "platform/login_window.hpp"
#include "sso/outcome.hpp"
#include "sso/timings.hpp"

namespace qv::sso {

// The identity providers' sign-in hosts; with the path markers below, a URL showing any of them is a page
// of the identity provider.
inline constexpr std::string_view kMicrosoftSignInHost = "login.microsoftonline.com";
inline constexpr std::string_view kOracleAccountSignInHost = "login.oracle.com";

// Tested as case-sensitive substrings of the whole URL text.
inline constexpr std::array<std::string_view, 5> kIdentityProviderMarkers = {
    kMicrosoftSignInHost, kOracleAccountSignInHost, "idcs-", "/oauth/", "/sso/"};
inline constexpr std::array<std::string_view, 6> kFusionPathMarkers = {
    "/fscmUI/faces", "/hcmUI/faces", "/crmUI/faces", "/analytics/", "/homePage/faces", "/atkHomePage/faces"};

enum class LoginPageClass { Wait, FetchToken, SessionExpired };

// The verdict on one finished page. Pure.
LoginPageClass classify_login_page(std::string_view url, bool host_differs, bool redirect_seen, bool silent);

// One Fusion sign-in window's watch, made fresh for each sign-in and shared by its page-load handler and
// its token-fetch thread.
struct FusionCapture {
    FusionCapture(url::UrlOrigin start, bool silent_sign_in, std::shared_ptr<OutcomeSlot> outcome_slot,
                  SignInTimings sign_in_timings)
        : start_origin(std::move(start)),
          start_host(start_origin.host.value_or("")),
          silent(silent_sign_in),
          slot(std::move(outcome_slot)),
          timings(sign_in_timings) {}

    const url::UrlOrigin start_origin;  // the only origin whose pages may be asked for a token
    const std::string start_host;
    const bool silent;
    const std::shared_ptr<OutcomeSlot> slot;
    const SignInTimings timings;

    std::atomic<bool> redirect_seen{false};
    std::atomic<bool> fetch_started{false};  // decided: later pages are not even looked at
    std::mutex last_url_mutex;
    std::string last_url;
};

// The page-load handler of a Fusion sign-in window; main thread.
void fusion_login_page_loaded(const std::shared_ptr<platform::LoginWindow>& window, const std::string& url,
                              platform::PageLoad load, const std::shared_ptr<FusionCapture>& capture);

// The token-fetch thread's body: waits for the page to settle, starts the script and reports what it
// found, or goes back to watching when the window has left the pod's origin meanwhile.
void sso_token_fetch(const std::shared_ptr<platform::LoginWindow>& window,
                     const std::shared_ptr<FusionCapture>& capture);

// Reads the script's result until it is there; blocking, on the token-fetch thread. A window that is gone
// ends it at once, with what the remaining attempts would have given.
SignInOutcome poll_sso_result(platform::LoginWindow& window, const SignInTimings& timings);

}  // namespace qv::sso
