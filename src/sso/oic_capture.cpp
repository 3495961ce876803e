/*
 * Finds the session cookie of a sign-in window by polling its cookie store, and saves the value as
 * the connection's token. The preparation step fills in the URLs to read and the design host;
 * after that the page-load handler writes what it saw into the shared capture while the poll loop
 * reads it. The identity domain flag is atomic and the time of the first design page sits behind a
 * mutex, so handler and loop can run on different threads. The loop looks at these two only in a
 * silent sign-in.
 */
#include "sso/oic_capture.hpp"

#include "connections/oic_target.hpp"
#include "connections/operations.hpp"
#include "core/log/log.hpp"
#include "core/unicode/text.hpp"
#include "sso/texts.hpp"
#include "sso/url_parts.hpp"

namespace qv::sso {

namespace {

bool shows_identity_domain(std::string_view url) {
    for (std::string_view marker : kIdentityDomainMarkers)
        if (url.find(marker) != std::string_view::npos) return true;
    return false;
}

// A silent sign-in reads cookies only once a page of the design host has been shown for the dwell time.
bool dwelt_on_design_host(OicCapture& capture, Duration dwell) {
    std::lock_guard lock(capture.returned_mutex);
    // Without a recorded first page the answer is false, so a silent sign-in holds back until the
    // handler has set the time.
    return capture.returned_at && capture.clock->now() - *capture.returned_at >= dwell;
}

struct FoundCookie {
    std::string value;
    std::string url;
};

// The first candidate URL whose cookies hold the session cookie; a failed read is written down and the
// next URL is tried.
std::optional<FoundCookie> find_session_cookie(platform::LoginWindow& window, const OicCapture& capture) {
    for (const std::string& url : capture.cookie_urls) {
        auto cookies = window.read_cookies(url);
        if (!cookies) {
            log::line(text::kSsoArea, "cookie read failed for {}: {}", url_for_log(url), cookies.error());
            continue;
        }
        for (const platform::Cookie& cookie : *cookies)
            if (cookie.name == connections::kOicSessionCookie) return FoundCookie{cookie.value, url};
    }
    return std::nullopt;
}

// The stored user name when it has more than blanks (as stored, blanks kept); otherwise "sso".
std::string oic_user_name(const connections::Connection& connection) {
    return unicode::trim_white_space(connection.username).empty() ? "sso" : connection.username;
}

// Closes the window, stores the cookie as the connection's token and gives the user name.
Result<std::string> keep_session_cookie(const store::DataDir& dir, const connections::Connection& connection,
                                        platform::LoginWindow& window, const FoundCookie& found) {
    static_cast<void>(window.close());  // a window that is gone already needs no closing
    std::string username = oic_user_name(connection);
    if (Status stored = connections::store_sso_token(dir, connection.id, found.value, username); !stored) {
        return fail(stored.error());
    }
    log::line(text::kSsoArea, "captured OIC session cookie from {} ({} chars)", url_for_log(found.url),
              found.value.size());
    return username;
}

}  // namespace

std::shared_ptr<OicCapture> prepare_oic_capture(const connections::Connection& connection,
                                                std::string_view instance_url,
                                                std::shared_ptr<const SignInClock> clock) {
    auto capture = std::make_shared<OicCapture>();
    capture->clock = std::move(clock);
    capture->cookie_urls.emplace_back(instance_url);
    const std::string design_url = connections::derive_oic_target(connection).base_url;
    // A design URL that does not parse leaves only the instance URL to read and no target host;
    // the handler then records no return, and a silent sign-in cannot get as far as reading
    // cookies.
    if (auto design = url::parse_absolute_url(design_url)) {
        capture->cookie_urls.push_back(design_url);
        capture->target_host = design->host;
    }
    return capture;
}

void oic_login_page_loaded(const std::string& url, platform::PageLoad load, OicCapture& capture) {
    if (load != platform::PageLoad::Finished) return;
    // Tested before the host, so a page with an identity marker is not counted as a return, even
    // on the design host.
    if (shows_identity_domain(url)) {
        capture.went_through_idp = true;
        return;
    }
    if (!capture.target_host || host_of(url) != *capture.target_host) return;
    std::lock_guard lock(capture.returned_mutex);
    // Only the first page sets the time; later loads on the same host do not restart the dwell.
    if (!capture.returned_at) capture.returned_at = capture.clock->now();
}

Result<std::string> poll_oic_session_cookie(const store::DataDir& dir, const connections::Connection& connection,
                                            bool silent, platform::LoginWindow& window,
                                            const std::atomic<bool>& window_closed, OicCapture& capture,
                                            const SignInTimings& timings) {
    const int budget = silent ? kSilentCookieAttempts : kInteractiveCookieAttempts;
    // The budget counts passes, skipped ones included. With a budget of 3, passes 0, 1 and 2 may
    // read cookies, and the third sleep ends in the timeout without another read.
    for (int attempts = 0;; ++attempts) {
        if (attempts > 0) timings.clock->sleep_for(timings.cookie_poll);
        if (attempts == budget) {
            static_cast<void>(window.close());
            return fail(silent ? text::kSilentTimedOut : text::kOicTimedOut);
        }
        if (window_closed) return fail(text::kWindowClosed);
        if (silent) {
            // The flag is not cleared again, so one identity page ends the silent sign-in on the
            // next pass, even when the design host has been shown as well.
            if (capture.went_through_idp) {
                static_cast<void>(window.close());
                return fail(text::kSessionExpired);
            }
            if (!dwelt_on_design_host(capture, timings.cookie_dwell)) continue;
        }
        if (auto found = find_session_cookie(window, capture))
            return keep_session_cookie(dir, connection, window, *found);
    }
}

}  // namespace qv::sso
