#include "sso/fusion_capture.hpp"

#include <gtest/gtest.h>

#include "scripted_login_window.hpp"
#include "sign_in_fixture.hpp"
#include "sso/token_result.hpp"

namespace qv::test {
namespace {

using sso::LoginPageClass;

TEST(ClassifyLoginPage, DecidesBySilenceHostMarkersAndPath) {
    struct Case {
        std::string_view url;
        bool host_differs, redirect_seen, silent;
        LoginPageClass verdict;
    };
    const std::string_view pod = "https://pod.example.com/fscmUI/faces/FuseWelcome";
    const std::string_view plain = "https://pod.example.com/welcome";
    const Case cases[] = {
        // Silent: leaving the host or meeting the identity provider means the session is gone.
        {pod, true, true, true, LoginPageClass::SessionExpired},
        {"https://pod.example.com/oauth/authorize", false, true, true, LoginPageClass::SessionExpired},
        {pod, false, false, true, LoginPageClass::FetchToken},
        {plain, false, false, true, LoginPageClass::Wait},
        // Interactive: a Fusion page counts only after the identity provider's pages.
        {pod, false, false, false, LoginPageClass::Wait},
        {pod, false, true, false, LoginPageClass::FetchToken},
        {plain, false, true, false, LoginPageClass::Wait},
        {pod, true, true, false, LoginPageClass::FetchToken},
        {"https://idp.example.com/oauth/x", true, true, false, LoginPageClass::Wait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.silent ? " silent" : " interactive"));
        EXPECT_EQ(sso::classify_login_page(c.url, c.host_differs, c.redirect_seen, c.silent), c.verdict);
    }
    for (std::string_view marker : sso::kIdentityProviderMarkers) {
        SCOPED_TRACE(marker);
        const std::string url = "https://pod.example.com/x" + std::string(marker);
        EXPECT_EQ(sso::classify_login_page(url, false, false, true), LoginPageClass::SessionExpired);
    }
    for (std::string_view marker : sso::kFusionPathMarkers) {
        SCOPED_TRACE(marker);
        const std::string url = "https://pod.example.com" + std::string(marker) + "/Page";
        EXPECT_EQ(sso::classify_login_page(url, false, true, false), LoginPageClass::FetchToken);
        EXPECT_EQ(sso::classify_login_page(url, false, false, true), LoginPageClass::FetchToken);
    }
}

// One Fusion sign-in window watched by the handler, with its outcome channel.
struct Watched {
    explicit Watched(bool silent, std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(),
                     sso::Duration answer = std::chrono::milliseconds(300)) {
        sso::SignInTimings timings;
        timings.clock = std::move(clock);
        timings.result_answer = answer;
        capture = std::make_shared<sso::FusionCapture>(*url::parse_absolute_url(kPodUi), silent, channel.slot, timings);
        platform::LoginWindowEvents events;
        events.page_load = [c = capture](const std::shared_ptr<platform::LoginWindow>& w, const std::string& url,
                                         PageLoad load) { sso::fusion_login_page_loaded(w, url, load, c); };
        events.destroyed = [slot = channel.slot] { sso::login_window_event(*slot); };
        window = std::make_shared<ScriptedWindow>(platform::LoginWindowSpec{}, std::move(events));
    }
    // What the capture reported, if it did within `wait`.
    std::optional<sso::SignInOutcome> outcome(sso::Duration wait = std::chrono::milliseconds(50)) {
        auto received = channel.receiver.wait(wait);
        return received.message;
    }

    sso::OutcomeChannel channel = sso::make_outcome_channel();
    std::shared_ptr<sso::FusionCapture> capture;
    std::shared_ptr<ScriptedWindow> window;
};

TEST(FusionPageLoads, AreLoggedAndDecidedOnceAndOnlyOnThePodsOwnOrigin) {
    enum class Then { Waits, Fetches, Expires };
    struct Load {
        std::string url;
        PageLoad kind = PageLoad::Finished;
    };
    struct Case {
        std::string name;
        bool silent;
        std::vector<Load> loads;
        std::string log;
        Then then;
    };
    const std::string idp = std::string(kIdpPage) + "?code=s3cret&state=abc#frag";
    const std::string pod(kPodUi);
    const Case cases[] = {
        {"started events are ignored; no redirect yet",
         false,
         {{pod, PageLoad::Started}, {pod}},
         "[sso] page loaded: https://pod.example.com/fscmUI/faces/FuseWelcome\n",
         Then::Waits},
        {"the same URL twice is handled once; nothing after the decision",
         false,
         {{idp}, {idp}, {pod}, {pod + "?again"}, {"https://pod.example.com/sso/x"}},
         "[sso] redirect detected: https://idcs-4f2a.identity.oraclecloud.com/ui/v1/signin\n"
         "[sso] page loaded: https://pod.example.com/fscmUI/faces/FuseWelcome\n",
         Then::Fetches},
        {"silent, straight onto the pod", true, {{pod}}, "[sso] page loaded: " + pod + "\n", Then::Fetches},
        {"silent, the identity provider answers",
         true,
         {{idp}, {pod}},
         "[sso] redirect detected: https://idcs-4f2a.identity.oraclecloud.com/ui/v1/signin\n",
         Then::Expires},
        {"silent, a marker on the pod's own host",
         true,
         {{"https://pod.example.com/sso/start"}},
         "[sso] redirect detected: https://pod.example.com/sso/start\n",
         Then::Expires},
        {"a marker in a foreign page's query never fetches",
         false,
         {{idp}, {"https://evil.example.net/x?next=/fscmUI/faces/Home"}},
         "[sso] redirect detected: https://idcs-4f2a.identity.oraclecloud.com/ui/v1/signin\n"
         "[sso] redirect detected: https://evil.example.net/x\n",
         Then::Waits},
        {"the pod's host on another scheme or port is a foreign origin",
         false,
         {{idp}, {"http://pod.example.com/fscmUI/faces/Home"}, {"https://pod.example.com:8443/fscmUI/faces/Home"}},
         "[sso] redirect detected: https://idcs-4f2a.identity.oraclecloud.com/ui/v1/signin\n"
         "[sso] page loaded: http://pod.example.com/fscmUI/faces/Home\n"
         "[sso] page loaded: https://pod.example.com:8443/fscmUI/faces/Home\n",
         Then::Waits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched watched(c.silent);
        watched.window->answer_evaluations({token_result("h.p.s", "ada")});
        ::testing::internal::CaptureStderr();
        for (const auto& load : c.loads)
            watched.window->load(load.url, load.kind);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
        auto outcome =
            watched.outcome(c.then == Then::Fetches ? std::chrono::seconds(5) : std::chrono::milliseconds(50));
        switch (c.then) {
            case Then::Waits:
                EXPECT_FALSE(outcome);
                EXPECT_FALSE(watched.capture->fetch_started);
                EXPECT_TRUE(watched.window->seen().scripts.empty());
                break;
            case Then::Fetches:
                ASSERT_TRUE(outcome && *outcome);
                EXPECT_EQ((*outcome)->token, "h.p.s");
                EXPECT_EQ(watched.window->seen().scripts.size(), 1u);
                break;
            case Then::Expires:
                ASSERT_TRUE(outcome);
                EXPECT_EQ(outcome->error(), "SSO session expired");
                EXPECT_TRUE(watched.window->seen().scripts.empty());
                break;
        }
    }
}

TEST(TokenFetch, APageThatLeftThePodBeforeTheScriptStartsIsWatchedAgain) {
    auto clock = std::make_shared<FakeClock>();
    Watched watched(true, clock);
    bool moved = false;
    clock->on_sleep = [&](std::size_t, sso::Duration) {
        if (!std::exchange(moved, true)) watched.window->load("https://other.example.com/fscmUI/faces/X");
    };
    watched.window->answer_evaluations({token_result("h.p.s", "ada")});
    watched.window->load(std::string(kPodUi));
    EXPECT_FALSE(watched.outcome(std::chrono::milliseconds(200)));
    EXPECT_TRUE(watched.window->seen().scripts.empty());
    EXPECT_FALSE(watched.capture->fetch_started);

    watched.window->load(std::string(kPodUi));  // back on the pod: looked at again
    auto outcome = watched.outcome(std::chrono::seconds(5));
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ((*outcome)->username, "ada");
}

TEST(TokenFetch, PollingSkipsWhatIsNotAnAnswerYet) {
    auto clock = std::make_shared<FakeClock>();
    Watched watched(true, clock, std::chrono::milliseconds(20));
    watched.window->answer_evaluations({Result<std::string>(fail("ReferenceError")), std::nullopt,
                                        Result<std::string>("null"), token_result("h.p.s", "ada")});
    watched.window->load(std::string(kPodUi));
    auto outcome = watched.outcome(std::chrono::seconds(5));
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(watched.window->seen().evaluations, 4);
    const auto sleeps = clock->sleeps();
    ASSERT_EQ(sleeps.size(), 5u);
    EXPECT_EQ(sleeps[0], std::chrono::seconds(2));
    EXPECT_EQ(sleeps[1], std::chrono::milliseconds(500));
}

TEST(TokenFetch, GivesUpAfterThirtyPolls) {
    auto clock = std::make_shared<FakeClock>();
    Watched watched(true, clock);
    watched.window->fail_evaluation_start("busy");
    watched.window->load(std::string(kPodUi));
    auto outcome = watched.outcome(std::chrono::seconds(5));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error(), "Timed out waiting for the SSO token fetch to complete");
    EXPECT_EQ(clock->elapsed(), std::chrono::seconds(2) + 30 * std::chrono::milliseconds(500));
}

TEST(TokenFetch, EndsAtTheFirstCallAfterTheWindowIsGone) {
    struct Case {
        std::string name;
        std::size_t destroy_at_sleep;  // 1: while the page settles; later: between two polls
    };
    const Case cases[] = {{"before the script starts", 1}, {"while polling", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<FakeClock>();
        Watched watched(true, clock);
        std::weak_ptr<ScriptedWindow> window = watched.window;
        clock->on_sleep = [&](std::size_t nth, sso::Duration) {
            if (nth == c.destroy_at_sleep) window.lock()->destroy();
        };
        watched.window->load(std::string(kPodUi));
        auto outcome = watched.outcome(std::chrono::seconds(5));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->error(), "Login window closed before completing");
        // The thread lets go of the capture once it has reported what it would have.
        std::weak_ptr<sso::FusionCapture> capture = watched.capture;
        watched.capture.reset();
        watched.window.reset();
        for (int i = 0; i < 5000 && !capture.expired(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(capture.expired());
        EXPECT_EQ(clock->sleeps().size(), c.destroy_at_sleep);
    }
}

TEST(TokenFetchResult, IsReadStrictlyAndNeverShowsAToken) {
    struct Case {
        std::string_view json;
        std::string_view error;  // empty: success
        std::string_view token = "", username = "";
    };
    const Case cases[] = {
        {R"({"success":true,"token":"t","username":"ada"})", "", "t", "ada"},
        {R"({"success":true,"token":"t","username":null,"error":null,"extra":[1]})", "", "t", "sso"},
        {R"({"success":true})", "No token in successful result"},
        {R"({"success":true,"token":null})", "No token in successful result"},
        {R"({"success":false,"error":"anticsrf failed: 401"})", "anticsrf failed: 401"},
        {R"({"success":false})", "Unknown SSO error"},
        {R"({"success":false,"error":null})", "Unknown SSO error"},
        {"{}", "Failed to parse token-fetch result: missing field `success` at line 1 column 2 (raw: {})"},
        {R"({"success":null})",
         "Failed to parse token-fetch result: invalid type: null, expected a boolean at line 1 "
         "column 15 (raw: {\"success\":null})"},
        {R"({"success":"yes"})",
         "Failed to parse token-fetch result: invalid type: string \"yes\", expected a "
         "boolean at line 1 column 16 (raw: {\"success\":\"yes\"})"},
        {R"({"success":true,"token":"eyJh.eyJz.c2ln","token":"x"})",
         "Failed to parse token-fetch result: duplicate field `token` at line 1 column 48 (raw: "
         "{\"success\":true,\"token\":\"<redacted>\",\"token\":\"<redacted>\"})"},
        {R"({"success":true,"token":7})",
         "Failed to parse token-fetch result: invalid type: integer `7`, expected a "
         "string at line 1 column 25 (raw: {\"success\":true,\"token\":<redacted>})"},
        {R"({"success":true,"token":"t"} x)",
         "Failed to parse token-fetch result: trailing characters at line 1 column 30 (raw: "
         "{\"success\":true,\"token\":\"<redacted>\"} x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto result = sso::parse_token_fetch_result(c.json);
        if (c.error.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->token, c.token);
            EXPECT_EQ(result->username, c.username);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(TokenFetchResult, TheRawTextHidesJwtsAndIsCut) {
    const std::string jwt = "eyJhbGciOiJSUzI1NiJ9.eyJwcm4iOiJhZGEifQ.c2lnbmF0dXJlLXBhcnQ";
    const std::string text = R"({"success":false,"error":")" + jwt + R"(","note":")" + std::string(400, 'n') + "\"}";
    auto error = sso::parse_token_fetch_result(R"({"success":false,"error":")" + jwt + R"(")").error();
    EXPECT_EQ(error.find(jwt), std::string::npos) << error;  // neither in the raw part nor in the message
    EXPECT_NE(error.find("<redacted>"), std::string::npos);

    const std::string shown = sso::redact_token_text(text);
    EXPECT_EQ(shown.find(jwt), std::string::npos);
    EXPECT_EQ(shown.rfind(R"({"success":false,"error":"<redacted>","note":"nnn)", 0), 0u);
    EXPECT_LE(shown.size(), 200u + std::string_view("…").size());
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_EQ(sso::redact_token_text("{}"), "{}");
}

}  // namespace
}  // namespace qv::test
