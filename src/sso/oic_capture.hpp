// sso/oic_capture.hpp — the capture of an Integration Cloud sign-in: the console keeps its session in a
// cookie of the web view, so the window's cookie store is polled about once a second until the session
// cookie is there; its value is stored as the connection's token. A silent sign-in reads cookies only
// after the design host's page has been shown for a while, and stops as soon as the identity domain shows.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/store/data_dir.hpp"
#include "platform/login_window.hpp"
#include "sso/fusion_capture.hpp"
#include "sso/timings.hpp"

namespace qv::sso {

// The identity providers' sign-in hosts, and the host of Oracle Cloud identity domains under its three
// sign-in paths; tested as case-sensitive substrings of the whole URL text.
inline constexpr std::array<std::string_view, 5> kIdentityDomainMarkers = {
    kMicrosoftSignInHost, kOracleAccountSignInHost, "identity.oraclecloud.com/ui/", "identity.oraclecloud.com/fed/",
    "identity.oraclecloud.com/oauth2/"};

struct OicCapture {
    std::vector<std::string> cookie_urls;    // the instance URL, then the design URL when it parses
    std::optional<std::string> target_host;  // the design URL's host
    std::atomic<bool> went_through_idp{false};
    std::mutex returned_mutex;
    std::optional<std::chrono::steady_clock::time_point> returned_at;  // first page of the design host
    std::shared_ptr<const SignInClock> clock = real_sign_in_clock();
};

// The cookie URLs and the cells of one sign-in; `instance_url` is the trimmed base URL, which parses.
std::shared_ptr<OicCapture> prepare_oic_capture(const connections::Connection& connection,
                                                std::string_view instance_url,
                                                std::shared_ptr<const SignInClock> clock = real_sign_in_clock());

// The page-load handler of a silent Integration Cloud sign-in window; main thread. Prints nothing.
void oic_login_page_loaded(const std::string& url, platform::PageLoad load, OicCapture& capture);

// Polls for the session cookie, then closes the window and stores the cookie: the user name, or why not.
Result<std::string> poll_oic_session_cookie(const store::DataDir& dir, const connections::Connection& connection,
                                            bool silent, platform::LoginWindow& window,
                                            const std::atomic<bool>& window_closed, OicCapture& capture,
                                            const SignInTimings& timings);

}  // namespace qv::sso
