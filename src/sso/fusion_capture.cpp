#include "sso/fusion_capture.hpp"

#include <condition_variable>
#include <optional>
#include <system_error>
#include <thread>

#include "core/log/log.hpp"
#include "sso/texts.hpp"
#include "sso/token_fetch_script.hpp"
#include "sso/token_result.hpp"
#include "sso/url_parts.hpp"

namespace qv::sso {

namespace {

template <std::size_t N>
bool contains_any(std::string_view url, const std::array<std::string_view, N>& markers) {
    for (std::string_view marker : markers)
        if (url.find(marker) != std::string_view::npos) return true;
    return false;
}

// One evaluation's answer, handed from the main thread to the token-fetch thread. An answer that comes
// after the thread stopped waiting is dropped with the mailbox.
class Mailbox {
public:
    void put(Result<std::string> answer) {
        std::lock_guard lock(mutex_);
        if (!answer_) answer_ = std::move(answer);
        ready_.notify_all();
    }
    std::optional<Result<std::string>> take(Duration limit) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, limit, [this] { return answer_.has_value(); });
        return std::move(answer_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Result<std::string>> answer_;
};

// The window has moved on before the script could start: forget the last page so the pod's page is
// looked at again when it comes back, and watch again.
void watch_again(FusionCapture& capture) {
    {
        std::lock_guard lock(capture.last_url_mutex);
        capture.last_url.clear();
    }
    capture.fetch_started = false;
}

void start_token_fetch(const std::shared_ptr<platform::LoginWindow>& window,
                       const std::shared_ptr<FusionCapture>& capture) {
    try {
        std::thread(sso_token_fetch, window, capture).detach();
    } catch (const std::system_error& e) {
        report_outcome(*capture->slot, fail(std::string(text::kStartFetchFailed) + e.what()));
    }
}

}  // namespace

LoginPageClass classify_login_page(std::string_view url, bool host_differs, bool redirect_seen, bool silent) {
    if (silent && (host_differs || contains_any(url, kIdentityProviderMarkers))) return LoginPageClass::SessionExpired;
    if (!silent && !redirect_seen) return LoginPageClass::Wait;
    return contains_any(url, kFusionPathMarkers) ? LoginPageClass::FetchToken : LoginPageClass::Wait;
}

void fusion_login_page_loaded(const std::shared_ptr<platform::LoginWindow>& window, const std::string& url,
                              platform::PageLoad load, const std::shared_ptr<FusionCapture>& capture) {
    if (load != platform::PageLoad::Finished || capture->fetch_started) return;
    {
        std::lock_guard lock(capture->last_url_mutex);
        if (capture->last_url == url) return;
        capture->last_url = url;
    }

    const bool host_differs = host_of(url) != capture->start_host;
    if (host_differs || contains_any(url, kIdentityProviderMarkers)) {
        capture->redirect_seen = true;
        log::line(text::kSsoArea, "redirect detected: {}", url_for_log(url));
    } else {
        log::line(text::kSsoArea, "page loaded: {}", url_for_log(url));
    }

    switch (classify_login_page(url, host_differs, capture->redirect_seen, capture->silent)) {
        case LoginPageClass::Wait:
            return;
        case LoginPageClass::FetchToken:
            // A token is asked for only on the pod's own origin: a marker in another page's URL (its query
            // included) must not make a foreign page the source of the token.
            if (!has_origin(url, capture->start_origin)) return;
            capture->fetch_started = true;
            start_token_fetch(window, capture);
            return;
        case LoginPageClass::SessionExpired:
            capture->fetch_started = true;
            report_outcome(*capture->slot, fail(text::kSessionExpired));
            return;
    }
}

void sso_token_fetch(const std::shared_ptr<platform::LoginWindow>& window,
                     const std::shared_ptr<FusionCapture>& capture) {
    capture->timings.clock->sleep_for(capture->timings.fetch_delay);

    // The page may have navigated while it settled; the script starts only where the pod's page still is.
    Result<std::string> current = window->current_url();
    if (current && !has_origin(*current, capture->start_origin)) {
        watch_again(*capture);
        return;
    }
    Status started = current ? window->run_script(kSignInWorld, std::string(token_fetch_script()))
                             : Status(std::unexpected(current.error()));
    if (!started) {
        log::line(text::kSsoArea, "kickoff eval failed: {}", started.error());
        report_outcome(*capture->slot, fail(std::string(text::kStartFetchFailed) + started.error()));
        return;
    }
    report_outcome(*capture->slot, poll_sso_result(*window, capture->timings));
}

SignInOutcome poll_sso_result(platform::LoginWindow& window, const SignInTimings& timings) {
    for (int attempt = 0; attempt < kResultPolls; ++attempt) {
        timings.clock->sleep_for(timings.result_poll);
        auto mailbox = std::make_shared<Mailbox>();
        Status asked = window.evaluate(kSignInWorld, std::string(kResultExpression),
                                       [mailbox](Result<std::string> json) { mailbox->put(std::move(json)); });
        std::optional<Result<std::string>> answer;
        if (asked) answer = mailbox->take(timings.result_answer);
        if (!answer || !*answer) {
            if (window.destroyed()) break;  // no later attempt can be answered
            continue;
        }
        if (**answer == "null") continue;  // the script still runs
        return parse_token_fetch_result(**answer);
    }
    return fail(text::kFetchTimedOut);
}

}  // namespace qv::sso
