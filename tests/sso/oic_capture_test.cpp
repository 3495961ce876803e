#include "sso/oic_capture.hpp"

#include <gtest/gtest.h>

#include "sign_in_fixture.hpp"
#include "sso/in_flight.hpp"

namespace qv::test {
namespace {

constexpr std::string_view kInstance = "https://inst1.integration.example.com";
constexpr std::string_view kDesign = "https://design.integration.example.com";
constexpr std::string_view kIdentityDomainPage = "https://idcs-4f2a.identity.oraclecloud.com/ui/v1/signin";

std::vector<Cookie> jar_with(std::string name, std::string value) {
    return {{"JSESSIONID", "other"}, {std::move(name), std::move(value)}};
}

class OicCookie : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        plant_connections({{.base_url = std::string(kInstance) + "/", .kind = "oic"}});
        rebuild(stored("c1"));
    }
    // A window watched as the sign-in watches it, and the capture prepared for `connection`.
    void rebuild(const connections::Connection& connection) {
        connection_ = connection;
        capture_ = sso::prepare_oic_capture(connection, kInstance, clock_);
        closed_ = std::make_shared<std::atomic<bool>>(false);
        platform::LoginWindowEvents events;
        events.page_load = [c = capture_](const std::shared_ptr<platform::LoginWindow>&, const std::string& url,
                                          PageLoad load) { sso::oic_login_page_loaded(url, load, *c); };
        events.destroyed = [closed = closed_] { *closed = true; };
        window_ = std::make_shared<ScriptedWindow>(platform::LoginWindowSpec{}, std::move(events));
    }
    Result<std::string> poll(bool silent) {
        return sso::poll_oic_session_cookie(dir(), connection_, silent, *window_, *closed_, *capture_, env().timings);
    }

    connections::Connection connection_;
    std::shared_ptr<sso::OicCapture> capture_;
    std::shared_ptr<std::atomic<bool>> closed_;
    std::shared_ptr<ScriptedWindow> window_;
};

TEST_F(OicCookie, CandidatesAreTheInstanceThenTheDesignHost) {
    EXPECT_EQ(capture_->cookie_urls, (std::vector<std::string>{std::string(kInstance), std::string(kDesign)}));
    EXPECT_EQ(capture_->target_host, "design.integration.example.com");

    // Without single sign-on the design URL is the instance's origin: the same URL is read twice.
    connections::Connection basic = connection_;
    basic.auth_type = "basic";
    auto capture = sso::prepare_oic_capture(basic, kInstance);
    EXPECT_EQ(capture->cookie_urls, (std::vector<std::string>{std::string(kInstance), std::string(kInstance)}));
    EXPECT_EQ(capture->target_host, "inst1.integration.example.com");
}

TEST_F(OicCookie, AnInteractiveSignInTakesTheCookieAtOnceAndStoresIt) {
    window_->put_cookies(std::string(kInstance), jar_with("OCI_SPLAT_DOMAIN_OIDC_SESSION", "cookie-value"));
    window_->put_cookies(std::string(kDesign), jar_with("OCI_SPLAT_DOMAIN_OIDC_SESSION", "design-value"));
    ::testing::internal::CaptureStderr();
    auto user = poll(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[sso] captured OIC session cookie from https://inst1.integration.example.com (12 chars)\n");
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(*user, "alice");
    EXPECT_TRUE(clock_->sleeps().empty());
    EXPECT_EQ(window_->seen().cookie_reads, std::vector<std::string>{std::string(kInstance)});
    EXPECT_EQ(window_->seen().closes, 1);
    const auto c = stored("c1");
    EXPECT_EQ(c.sso_token, "cookie-value");
    EXPECT_GT(c.sso_fetched_at.value_or(0), 5u);
}

TEST_F(OicCookie, OnlyTheExactCookieNameCountsAndAFailedReadGoesOnToTheNextUrl) {
    window_->put_cookies(std::string(kInstance), fail("no cookie manager"));
    window_->put_cookies(std::string(kDesign), jar_with("oci_splat_domain_oidc_session", "lower"));
    clock_->on_sleep = [&](std::size_t nth, sso::Duration) {
        if (nth == 2) window_->put_cookies(std::string(kDesign), jar_with("OCI_SPLAT_DOMAIN_OIDC_SESSION", "right"));
    };
    ::testing::internal::CaptureStderr();
    auto user = poll(false);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(stored("c1").sso_token, "right");
    EXPECT_EQ(clock_->sleeps().size(), 2u);
    const std::string failed =
        "[sso] cookie read failed for https://inst1.integration.example.com: no cookie manager\n";
    EXPECT_EQ(log, failed + failed + failed +
                       "[sso] captured OIC session cookie from https://design.integration.example.com (5 chars)\n");
}

TEST_F(OicCookie, BudgetsAndEndings) {
    struct Case {
        std::string name;
        bool silent;
        std::function<void(ScriptedWindow&, std::size_t nth)> at_sleep;
        std::string error;
        std::size_t sleeps, reads;
        int closes;
    };
    const Case cases[] = {
        {"interactive, no cookie ever",
         false,
         {},
         "Timed out waiting for the Integration Cloud session cookie (OCI_SPLAT_DOMAIN_OIDC_SESSION).          If you "
         "did sign in, the console may live at a different path than /ic/home.",
         300,
         600,
         1},
        {"silent, the design host never shows", true, {}, "Silent refresh timed out", 30, 0, 1},
        {"silent, the identity domain shows", true,
         [](ScriptedWindow& w, std::size_t nth) {
             if (nth == 1) w.load(std::string(kIdentityDomainPage));
         },
         "SSO session expired", 1, 0, 1},
        {"the person closes the window", false,
         [](ScriptedWindow& w, std::size_t nth) {
             if (nth == 3) w.destroy();
         },
         "Login window closed before completing", 3, 6, 0},
        {"the budget runs out before the closed window is seen", true,
         [](ScriptedWindow& w, std::size_t nth) {
             if (nth == 30) w.destroy();
         },
         "Silent refresh timed out", 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock_ = std::make_shared<FakeClock>();
        rebuild(connection_);
        if (c.at_sleep) clock_->on_sleep = [&](std::size_t nth, sso::Duration) { c.at_sleep(*window_, nth); };
        EXPECT_EQ(poll(c.silent).error(), c.error);
        EXPECT_EQ(clock_->sleeps().size(), c.sleeps);
        EXPECT_EQ(window_->seen().cookie_reads.size(), c.reads);
        EXPECT_EQ(window_->seen().closes, c.closes);
        EXPECT_EQ(stored("c1").sso_token, "old.token");
    }
}

TEST_F(OicCookie, ASilentSignInReadsCookiesOnlyThreeSecondsAfterTheDesignHostShows) {
    window_->put_cookies(std::string(kInstance), jar_with("OCI_SPLAT_DOMAIN_OIDC_SESSION", "v"));
    clock_->on_sleep = [&](std::size_t nth, sso::Duration) {
        if (nth == 1) window_->load("https://inst1.integration.example.com/ic/home");  // not the design host
        if (nth == 2) window_->load(std::string(kDesign) + "/ic/home", PageLoad::Started);
        if (nth == 3) window_->load(std::string(kDesign) + "/ic/home");
        if (nth == 5) window_->load(std::string(kDesign) + "/ic/other");  // the first return counts
    };
    auto user = poll(true);
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(clock_->elapsed(), 6s);
    EXPECT_EQ(window_->seen().cookie_reads.size(), 1u);
}

TEST_F(OicCookie, TheUserNameIsTheStoredOneUnlessItIsBlank) {
    const std::pair<std::string, std::string> cases[] = {{"", "sso"}, {"   ", "sso"}, {" bob ", " bob "}};
    for (const auto& [stored_name, user] : cases) {
        SCOPED_TRACE(stored_name);
        plant_connections({{.base_url = std::string(kInstance), .kind = "oic", .username = stored_name}});
        rebuild(stored("c1"));
        window_->put_cookies(std::string(kInstance), jar_with("OCI_SPLAT_DOMAIN_OIDC_SESSION", "v"));
        EXPECT_EQ(poll(false), user);
        EXPECT_EQ(stored("c1").username, user);
    }
}

TEST_F(OicCookie, AStoreFailureIsTheReplyWithTheWindowClosed) {
    window_->put_cookies(std::string(kInstance), jar_with("OCI_SPLAT_DOMAIN_OIDC_SESSION", "v"));
    plant(R"({"connections":[]})");
    EXPECT_EQ(poll(false).error(), "Connection not found");
    EXPECT_EQ(window_->seen().closes, 1);
}

TEST_F(OicCookie, TheSignInWatchesPageLoadsOnlyWhenSilent) {
    host_->on_open = [](ScriptedWindow& w) {
        w.put_cookies(std::string(kInstance), jar_with("OCI_SPLAT_DOMAIN_OIDC_SESSION", "v"));
    };
    EXPECT_EQ(sign_in("c1", false), "alice");
    EXPECT_FALSE(host_->window(0)->watches_page_loads);

    clock_->on_sleep = [&](std::size_t nth, sso::Duration) {
        if (nth == 1) host_->window(1)->load(std::string(kDesign) + "/ic/home");
    };
    EXPECT_EQ(sign_in("c1", true), "alice");
    EXPECT_TRUE(host_->window(1)->watches_page_loads);
    EXPECT_TRUE(host_->window(1)->destroyed());
    EXPECT_FALSE(sso::sign_in_running("c1"));
}

}  // namespace
}  // namespace qv::test
