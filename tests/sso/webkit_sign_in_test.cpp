// Fusion sign-in end to end in this process: real WebKitGTK windows under a virtual display, sent through
// the stand-in's proxy front to its identity provider and pod, with the product's own timings. Nothing
// but those fake hosts is reached.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "connections/connections_fixture.hpp"
#include "connections/operations.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "sso/sign_in.hpp"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

class WebKitSignInTest : public ConnectionsTest {
protected:
    // The test's thread is the main thread: it holds the main loop's context, as gtk_main does.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    }

    void SetUp() override {
        ConnectionsTest::SetUp();
        plant(R"({"connections":[{"id":"c1","nickname":"Pod","baseUrl":"http://)" + std::string(fakes::kPodHost) +
              R"(/","username":"","password":"","authType":"sso","kind":"fusion"}]})");
    }

    sso::SignInEnv env() const { return sso::SignInEnv{dir(), host_, {}}; }

    // The sign-in on a worker, as a task runs it, while this thread turns the main loop; `meanwhile` runs
    // on each turn.
    Result<std::string> sign_in(bool silent, const std::function<void()>& meanwhile = {}) {
        auto done =
            std::async(std::launch::async, [env = env(), silent] { return sso::sso_sign_in(env, "c1", silent); });
        const auto end = std::chrono::steady_clock::now() + 90s;
        bool late = false;
        while (done.wait_for(0s) != std::future_status::ready) {
            if (!late && std::chrono::steady_clock::now() > end) {
                late = true;
                ADD_FAILURE() << "the sign-in did not end";
            }
            g_main_context_iteration(nullptr, FALSE);
            if (meanwhile) meanwhile();
            std::this_thread::sleep_for(1ms);
        }
        return done.get();
    }

    std::optional<std::string> stored_token() const {
        auto connection = connections::get_connection(dir(), "c1");
        EXPECT_TRUE(connection) << connection.error();
        return connection ? connection->sso_token : std::nullopt;
    }

    // Only the fake hosts were asked for, and only through the proxy.
    void expect_only_fake_hosts() const {
        for (const fakes::RecordedRequest& request : fake_.requests()) {
            const bool fake_host = request.target.starts_with("http://" + std::string(fakes::kPodHost) + "/") ||
                                   request.target.starts_with("http://" + std::string(fakes::kIdentityHost) + "/");
            EXPECT_TRUE(fake_host) << request.method << " " << request.target;
        }
    }

    fakes::FakeOracle fake_;
    std::shared_ptr<platform::LoginWindowHost> host_ =
        platform::make_login_window_host({"http://127.0.0.1:" + std::to_string(fake_.port())});
};

TEST_F(WebKitSignInTest, SignsInInteractivelyThenSilentlyAndTellsWhenTheSessionIsGone) {
    fake_.sign_in_hosts().set_auto_login("casey", 50);
    auto name = sign_in(false);
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, "casey");  // from the token's payload
    const auto issued = fake_.sign_in_hosts().issued_tokens();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(stored_token(), issued[0].token);
    EXPECT_EQ(fake_.sign_in_hosts().token_user(*stored_token()), "casey");
    EXPECT_EQ(fake_.sign_in_hosts().forms_served(), 1);

    // The kept profile signs in again without the form.
    auto again = sign_in(true);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(fake_.sign_in_hosts().forms_served(), 1);
    EXPECT_EQ(fake_.sign_in_hosts().issued_tokens().size(), 2u);
    EXPECT_EQ(stored_token(), fake_.sign_in_hosts().issued_tokens().back().token);

    // Once the provider's sessions are gone, a silent sign-in says so and keeps the token it had.
    fake_.sign_in_hosts().invalidate_sessions();
    const auto kept = stored_token();
    auto expired = sign_in(true);
    ASSERT_FALSE(expired);
    EXPECT_EQ(expired.error(), "SSO session expired");
    EXPECT_EQ(stored_token(), kept);
    expect_only_fake_hosts();
}

TEST_F(WebKitSignInTest, AFailedTokenFetchStoresNothing) {
    struct Case {
        const char* name;
        unsigned anticsrf;
        bool refuse_relay;
        const char* error;
    };
    const Case cases[] = {
        {"anticsrf 401", 401, false, "anticsrf failed: 401"},
        {"tokenrelay 403", 0, true, "tokenrelay failed: 403"},
    };
    fake_.sign_in_hosts().set_auto_login("dana", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An interactive sign-in fetches only after the provider was shown, so each case starts signed out.
        fake_.sign_in_hosts().invalidate_sessions();
        fake_.sign_in_hosts().set_anticsrf_status(c.anticsrf);
        fake_.sign_in_hosts().set_refuse_token_relay(c.refuse_relay);
        auto name = sign_in(false);
        ASSERT_FALSE(name);
        EXPECT_EQ(name.error(), c.error);
        EXPECT_EQ(stored_token(), std::nullopt);
    }
}

// The person closes the window while the token is being fetched: the sign-in ends at once, and the
// fetch thread's later calls find the window gone instead of touching the destroyed view.
TEST_F(WebKitSignInTest, AWindowClosedDuringTheFetchEndsTheSignIn) {
    fake_.sign_in_hosts().set_auto_login("casey", 0);
    fake_.sign_in_hosts().set_token_relay_delay(1500ms);
    bool closed = false;
    auto name = sign_in(false, [&] {
        if (closed) return;
        for (const fakes::RecordedRequest& request : fake_.requests()) {
            if (request.target.find("/fscmRestApi/tokenrelay") == std::string::npos) continue;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next)
                if (gtk_widget_get_visible(GTK_WIDGET(w->data))) gtk_widget_destroy(GTK_WIDGET(w->data));
            g_list_free(windows);
            closed = true;
            return;
        }
    });
    ASSERT_TRUE(closed);
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error(), "Login window closed before completing");
    EXPECT_EQ(stored_token(), std::nullopt);
    // The fetch thread goes on polling the gone window for a while; let it meet it.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace
}  // namespace qv::test
