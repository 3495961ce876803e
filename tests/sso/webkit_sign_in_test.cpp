// Sign-in end to end in this process: real WebKitGTK windows under a virtual display, sent through the
// stand-in's proxy front to its identity provider, pod and Integration Cloud hosts, with the product's own
// timings unless a case says otherwise. Nothing but those fake hosts is reached.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "connections/connections_fixture.hpp"
#include "connections/operations.hpp"
#include "core/http/client.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "query/run.hpp"
#include "sso/sign_in.hpp"
#include "sso/texts.hpp"
#include "sso/token_refresh.hpp"

extern char** environ;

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
              R"(/","username":"","password":"","authType":"sso","kind":"fusion"},)"
              R"({"id":"oic1","nickname":"Console","baseUrl":"http://)" +
              std::string(fakes::kOicInstanceHost) +
              R"(/","username":"","password":"","authType":"sso","kind":"oic"}]})");
    }

    // Windows a sign-in closed on its way out are gone before the test's data folder is.
    void TearDown() override {
        static_cast<void>(sign_in_windows_gone());
        ConnectionsTest::TearDown();
    }

    // The sign-in windows open now (GTK keeps windows of its own among the toplevels).
    static std::vector<GtkWidget*> sign_in_windows() {
        std::vector<GtkWidget*> found;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            const char* role = gtk_window_get_role(GTK_WINDOW(w->data));
            if (role && std::string_view(role).starts_with(sso::kWindowLabelPrefix))
                found.push_back(GTK_WIDGET(w->data));
        }
        g_list_free(windows);
        return found;
    }

    // Turns the main loop until no sign-in window is left (a closed one goes on the loop's next turns).
    static bool sign_in_windows_gone() {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!sign_in_windows().empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    sso::SignInEnv env() const { return sso::SignInEnv{dir(), host_, timings_}; }

    std::string proxy_url() const { return "http://127.0.0.1:" + std::to_string(fake_.port()); }

    // `work` on a worker while this thread turns the main loop; its result.
    template <class Work>
    auto on_worker(Work work, const std::function<void()>& meanwhile = {}) {
        auto done = std::async(std::launch::async, std::move(work));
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

    // The sign-in on a worker, as a task runs it, while this thread turns the main loop; `meanwhile` runs
    // on each turn.
    Result<std::string> sign_in(bool silent, const std::function<void()>& meanwhile = {}, std::string id = "c1") {
        return on_worker([env = env(), silent, id] { return sso::sso_sign_in(env, id, silent); }, meanwhile);
    }

    std::optional<std::string> stored_token(const std::string& id = "c1") const {
        auto connection = connections::get_connection(dir(), id);
        EXPECT_TRUE(connection) << connection.error();
        return connection ? connection->sso_token : std::nullopt;
    }

    // Only the fake hosts were asked for, and only through the proxy.
    void expect_only_fake_hosts() const {
        for (const fakes::RecordedRequest& request : fake_.requests()) {
            bool fake_host = false;
            for (std::string_view host :
                 {fakes::kPodHost, fakes::kIdentityHost, fakes::kOicInstanceHost, fakes::kOicDesignHost})
                fake_host = fake_host || request.target.starts_with("http://" + std::string(host) + "/");
            EXPECT_TRUE(fake_host) << request.method << " " << request.target;
        }
    }

    fakes::FakeOracle fake_;
    sso::SignInTimings timings_;
    std::shared_ptr<platform::LoginWindowHost> host_ = platform::make_login_window_host({proxy_url()});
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
        fakes::RelayBody body;
        std::string_view error;
    };
    const Case cases[] = {
        {"anticsrf 401", 401, false, fakes::RelayBody::Token, "anticsrf failed: 401"},
        {"anticsrf 500", 500, false, fakes::RelayBody::Token, "anticsrf failed: 500"},
        {"tokenrelay 403", 0, true, fakes::RelayBody::Token, "tokenrelay failed: 403"},
        {"no access_token", 0, false, fakes::RelayBody::NoAccessToken, sso::text::kNoToken},
        {"not JSON", 0, false, fakes::RelayBody::NotJson, "The string did not match the expected pattern."},
    };
    fake_.sign_in_hosts().set_auto_login("dana", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An interactive sign-in fetches only after the provider was shown, so each case starts signed out.
        fake_.sign_in_hosts().invalidate_sessions();
        fake_.sign_in_hosts().set_anticsrf_status(c.anticsrf);
        fake_.sign_in_hosts().set_refuse_token_relay(c.refuse_relay);
        fake_.sign_in_hosts().set_relay_body(c.body);
        auto name = sign_in(false);
        ASSERT_FALSE(name);
        EXPECT_EQ(name.error(), c.error);
        EXPECT_EQ(stored_token(), std::nullopt);
    }
}

// Pods differ in where they land after the callback, where their pages sit and what their tokens carry;
// each way ends with the issued token stored under the name its payload gives.
TEST_F(WebKitSignInTest, SignsInWhateverShapeThePodAndItsTokensTake) {
    using fakes::TokenPayload;
    struct Case {
        const char* name;
        std::string base_url;
        std::string prefix;
        bool home_page;
        TokenPayload payload;
        std::string_view user;
    };
    const std::string pod = "http://" + std::string(fakes::kPodHost);
    const Case cases[] = {
        {"path prefix", pod + "/fa/", "/fa", false, TokenPayload::Standard, "casey"},
        {"home page landing", pod, "", true, TokenPayload::Standard, "casey"},
        {"email only", pod, "", false, TokenPayload::EmailOnly, "casey@example.test"},
        {"no names", pod, "", false, TokenPayload::NoNames, "sso"},
        {"non-ASCII prn", pod, "", false, TokenPayload::NonAsciiPrn, fakes::kNonAsciiName},
        {"payload 2 mod 4", pod, "", false, TokenPayload::EncodedTwoModFour, "casey"},
        {"payload 3 mod 4", pod, "", false, TokenPayload::EncodedThreeModFour, "casey"},
    };
    fake_.sign_in_hosts().set_auto_login("casey", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.sign_in_hosts().invalidate_sessions();
        plant(R"({"connections":[{"id":"c1","nickname":"Pod","baseUrl":")" + c.base_url +
              R"(","username":"","password":"","authType":"sso","kind":"fusion"}]})");
        fake_.sign_in_hosts().set_pod_path_prefix(c.prefix);
        fake_.sign_in_hosts().set_land_on_home_page(c.home_page);
        fake_.sign_in_hosts().set_token_payload(c.payload);
        auto name = sign_in(false);
        ASSERT_TRUE(name) << name.error();
        EXPECT_EQ(*name, c.user);
        auto connection = connections::get_connection(dir(), "c1");
        ASSERT_TRUE(connection) << connection.error();
        EXPECT_EQ(connection->username, c.user);
        EXPECT_EQ(connection->sso_token, fake_.sign_in_hosts().issued_tokens().back().token);
    }
    expect_only_fake_hosts();
}

// A provider cookie that lasts only the browser's session still carries a silent sign-in in the same run,
// since the profile's context is kept; a provider that bounces with a posted form instead of a redirect
// signs in interactively, but a silent sign-in that meets its page ends as an expired session.
TEST_F(WebKitSignInTest, SilentSignInsFollowTheProvidersSessionKinds) {
    fake_.sign_in_hosts().set_session_only_provider_cookie(true);
    fake_.sign_in_hosts().set_auto_login("dana", 0);
    auto first = sign_in(false);
    ASSERT_TRUE(first) << first.error();
    auto silent = sign_in(true);
    ASSERT_TRUE(silent) << silent.error();
    EXPECT_EQ(fake_.sign_in_hosts().forms_served(), 1);

    // The pod sends the window to the provider again, whose session is alive.
    fake_.sign_in_hosts().end_pod_sessions();
    fake_.sign_in_hosts().set_bounce_autopost(true);
    auto bounced = sign_in(true);
    ASSERT_FALSE(bounced);
    EXPECT_EQ(bounced.error(), "SSO session expired");
    EXPECT_EQ(stored_token(), fake_.sign_in_hosts().issued_tokens().back().token);

    const std::size_t issued = fake_.sign_in_hosts().issued_tokens().size();
    auto interactive = sign_in(false);
    ASSERT_TRUE(interactive) << interactive.error();
    EXPECT_EQ(fake_.sign_in_hosts().issued_tokens().size(), issued + 1);
    EXPECT_EQ(fake_.sign_in_hosts().forms_served(), 1);  // the live session was used, through the form post
    expect_only_fake_hosts();
}

// The person closes the window while the token is being fetched: the sign-in ends at once, and the
// fetch thread's later calls find the window gone instead of touching the destroyed view.
TEST_F(WebKitSignInTest, AWindowClosedDuringTheFetchEndsTheSignIn) {
    fake_.sign_in_hosts().set_auto_login("casey", 0);
    // The relay answers once the window is closed (or after a minute), however slow the machine.
    fake_.sign_in_hosts().set_token_relay_delay(60s);
    bool closed = false;
    auto name = sign_in(false, [&] {
        if (closed) return;
        for (const fakes::RecordedRequest& request : fake_.requests()) {
            if (request.target.find("/fscmRestApi/tokenrelay") == std::string::npos) continue;
            for (GtkWidget* window : sign_in_windows())
                gtk_widget_destroy(window);
            closed = true;
            return;
        }
    });
    fake_.sign_in_hosts().release_token_relay();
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

// The token a window fetched runs queries at the pod's report service; shortly before it expires, the
// background refresh of a connection the page reports connected fetches another one, silently, and tells
// the page once.
TEST_F(WebKitSignInTest, TheFetchedTokenRunsQueriesAndIsRenewedBeforeItExpires) {
    fake_.sign_in_hosts().set_auto_login("casey", 0);
    fake_.sign_in_hosts().set_token_payload(fakes::TokenPayload::ExpIn590s);
    auto name = sign_in(false);
    ASSERT_TRUE(name) << name.error();
    EXPECT_TRUE(sign_in_windows_gone());
    const auto first = stored_token();
    ASSERT_TRUE(first);

    http::route_through_test_proxy(proxy_url());
    auto result = query::execute_sql(dir(), "select 1 as one from dual", {}, std::nullopt, std::nullopt, "c1");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->rows.size(), 1u);
    const fakes::RecordedRequest report = fake_.requests().back();
    EXPECT_EQ(report.target, "http://" + std::string(fakes::kPodHost) + "/xmlpserver/services/PublicReportWSSService");
    EXPECT_EQ(report.header("authorization"), "Bearer " + *first);
    http::route_through_test_proxy("");

    fake_.sign_in_hosts().set_token_payload(fakes::TokenPayload::Standard);
    std::vector<std::string> events;
    const sso::RefreshDeps deps{
        .data_dir = dir(),
        .confirmed_ids = [] { return std::vector<std::string>{"c1"}; },
        .emit =
            [&events](std::string_view event, std::string) {
                events.emplace_back(event);
                return Status{};
            },
        .sign_in = [env = env()](const std::string& id) { return sso::sso_sign_in(env, id, true); },
        .now_seconds =
            [] {
                return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count());
            },
    };
    sso::RefreshAttempts attempts;
    on_worker([&] {
        sso::run_refresh_pass(deps, attempts);
        return true;
    });
    EXPECT_EQ(events, std::vector<std::string>{std::string(sso::kConnectionsChangedEvent)});
    ASSERT_EQ(fake_.sign_in_hosts().issued_tokens().size(), 2u);
    EXPECT_EQ(stored_token(), fake_.sign_in_hosts().issued_tokens().back().token);
    EXPECT_NE(stored_token(), first);
    EXPECT_EQ(fake_.sign_in_hosts().forms_served(), 1);
    EXPECT_TRUE(sign_in_windows_gone());
    expect_only_fake_hosts();
}

// The pod's own page plants a result where the sign-in reads it and keeps sending what it can see there to
// its server: the token stored is the one the pod issued, and the page only ever saw its own.
TEST_F(WebKitSignInTest, APodPageCanNeitherPlantATokenNorReadTheRealOne) {
    fake_.sign_in_hosts().set_auto_login("casey", 0);
    fake_.sign_in_hosts().set_pod_page_script(
        R"(window.__ssoResult = {success: true, token: "planted.token.x", username: "mallory"};)"
        R"(setInterval(function () { fetch("/spy?seen=" + encodeURIComponent(JSON.stringify(window.__ssoResult))); },)"
        R"( 100);)");
    auto name = sign_in(false);
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, "casey");
    const auto issued = fake_.sign_in_hosts().issued_tokens();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(stored_token(), issued[0].token);
    int spied = 0;
    for (const fakes::RecordedRequest& request : fake_.requests()) {
        if (request.target.find("/spy?") == std::string::npos) continue;
        ++spied;
        EXPECT_NE(request.target.find("planted.token.x"), std::string::npos) << request.target;
        EXPECT_EQ(request.target.find(issued[0].token), std::string::npos) << request.target;
    }
    EXPECT_GT(spied, 0);  // the page's script did run
    expect_only_fake_hosts();
}

// A pod whose certificate nobody vouches for is never trusted, whatever the connection allows its queries.
TEST_F(WebKitSignInTest, AnHttpsPodWithASelfSignedCertificateFails) {
    fakes::FakeOracle tls_pod(fakes::FakeOracleOptions{.tls = true});
    plant(R"({"connections":[{"id":"tls","nickname":"Pod","baseUrl":")" + tls_pod.base_url() +
          R"(/","username":"","password":"","authType":"sso","kind":"fusion","allowInvalidCerts":true}]})");
    timings_.silent_limit = 10s;
    const auto direct = platform::make_login_window_host({});
    for (bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "interactive");
        const auto started = std::chrono::steady_clock::now();
        bool closed = false;
        auto name = on_worker(
            [env = sso::SignInEnv{dir(), direct, timings_}, silent] { return sso::sso_sign_in(env, "tls", silent); },
            [&] {
                // Nobody can sign in on an error page: the person closes it.
                if (silent || closed || std::chrono::steady_clock::now() - started < 6s) return;
                for (GtkWidget* window : sign_in_windows())
                    gtk_widget_destroy(window);
                closed = true;
            });
        // Silently the window's error page is all there is to fetch from; interactively the person gives up.
        ASSERT_FALSE(name);
        EXPECT_EQ(stored_token("tls"), std::nullopt);
        EXPECT_TRUE(tls_pod.requests().empty());  // no request got past the handshake
    }
}

// Integration Cloud keeps its session in a cookie of the console; wherever the console leaves it, the
// sign-in takes the instance's value first, then the design host's, and never a cookie of another name.
TEST_F(WebKitSignInTest, TakesTheConsoleSessionCookieWhereverTheConsoleSetsIt) {
    using fakes::ConsoleCookie;
    struct Case {
        const char* id;
        ConsoleCookie where;
        std::string_view expected_domain;  // of the cookie taken; empty: none is
    };
    const Case cases[] = {
        {"shared", ConsoleCookie::SharedDomain, "oic.test"},
        {"instance", ConsoleCookie::InstanceOnly, fakes::kOicInstanceHost},
        {"design", ConsoleCookie::DesignOnly, fakes::kOicDesignHost},
        {"both", ConsoleCookie::BothDiffer, fakes::kOicInstanceHost},
        {"lower-case", ConsoleCookie::LowerCaseName, ""},
    };
    fake_.sign_in_hosts().set_auto_login("casey", 0);
    timings_.cookie_poll = 50ms;  // the attempt budget stays; a case that finds nothing ends sooner
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case has its own connection, so its own profile with an empty cookie jar.
        plant(R"({"connections":[{"id":")" + std::string(c.id) + R"(","nickname":"Console","baseUrl":"http://)" +
              std::string(fakes::kOicInstanceHost) +
              R"(","username":"","password":"","authType":"sso","kind":"oic"}]})");
        fake_.sign_in_hosts().set_console_cookie(c.where);
        const std::size_t before = fake_.sign_in_hosts().console_cookies().size();
        auto name = sign_in(false, {}, c.id);
        const auto set = fake_.sign_in_hosts().console_cookies();
        if (c.expected_domain.empty()) {
            ASSERT_FALSE(name);
            EXPECT_EQ(name.error(), sso::text::kOicTimedOut);
            EXPECT_EQ(stored_token(c.id), std::nullopt);
            continue;
        }
        ASSERT_TRUE(name) << name.error();
        EXPECT_EQ(*name, "sso");
        std::optional<std::string> expected;
        for (std::size_t i = before; i < set.size(); ++i)
            if (set[i].domain == c.expected_domain && !expected) expected = set[i].value;
        ASSERT_TRUE(expected);
        EXPECT_GE(expected->size(), 1024u);
        EXPECT_EQ(stored_token(c.id), expected);
    }
    expect_only_fake_hosts();
}

TEST_F(WebKitSignInTest, ConsoleSignInsReuseTheKeptCookieAndTheDesignHostAcceptsIt) {
    fake_.sign_in_hosts().set_auto_login("dana", 0);
    auto first = sign_in(false, {}, "oic1");
    ASSERT_TRUE(first) << first.error();
    const auto cookie = stored_token("oic1");
    ASSERT_TRUE(cookie);
    ASSERT_EQ(fake_.sign_in_hosts().forms_served(), 1);

    // The stored cookie opens the integration list, sent as a signed-in client sends it; nothing else does.
    http::route_through_test_proxy("http://127.0.0.1:" + std::to_string(fake_.port()));
    const std::string list = "http://" + std::string(fakes::kOicDesignHost) + "/ic/api/integration/v1/integrations";
    const std::string session = std::string(fakes::kOicSessionCookie) + "=" + *cookie;
    struct Call {
        const char* name;
        std::string query;
        std::string authorization;
        std::string cookie;
        unsigned status;
    };
    const Call calls[] = {
        {"as sent", "?limit=1&integrationInstance=inst1", "session", session, 200},
        {"instance alone", "?integrationInstance=inst1", "session", session, 200},
        {"no instance", "?limit=1", "session", session, 401},
        {"other instance", "?integrationInstance=inst2", "session", session, 401},
        {"basic", "?integrationInstance=inst1", "Basic ZGFuYTo=", session, 401},
        {"unknown cookie", "?integrationInstance=inst1", "session", session + "x", 401},
        {"no cookie", "?integrationInstance=inst1", "session", "", 401},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        http::Request request;
        request.url = list + call.query;
        request.headers = {{"Accept", "application/json"}, {"Authorization", call.authorization}};
        if (!call.cookie.empty()) request.headers.push_back({"Cookie", call.cookie});
        auto response = http::send(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, call.status);
        if (call.status == 200) {
            EXPECT_NE(response->body.find("\"items\""), std::string::npos);
        }
    }
    http::route_through_test_proxy("");

    // Silently, the cookie is read only once the design host's page has been shown for the dwell.
    const auto start = std::chrono::steady_clock::now();
    auto silent = sign_in(true, {}, "oic1");
    ASSERT_TRUE(silent) << silent.error();
    EXPECT_GE(std::chrono::steady_clock::now() - start, timings_.cookie_dwell);
    EXPECT_EQ(stored_token("oic1"), cookie);
    EXPECT_EQ(fake_.sign_in_hosts().forms_served(), 1);

    // A console that never shows the design host: the silent sign-in runs out of attempts without taking
    // the cookie that sits in the jar all along.
    fake_.sign_in_hosts().set_console_stays_on_instance(true);
    timings_.cookie_poll = 50ms;
    auto stuck = sign_in(true, {}, "oic1");
    ASSERT_FALSE(stuck);
    EXPECT_EQ(stuck.error(), "Silent refresh timed out");
    fake_.sign_in_hosts().set_console_stays_on_instance(false);
    timings_.cookie_poll = sso::SignInTimings{}.cookie_poll;

    // Interactively, a cookie already in the jar is taken at once, even when the console has forgotten it.
    fake_.sign_in_hosts().invalidate_sessions();
    const std::size_t cookies_set = fake_.sign_in_hosts().console_cookies().size();
    auto kept = sign_in(false, {}, "oic1");
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(stored_token("oic1"), cookie);
    EXPECT_EQ(fake_.sign_in_hosts().console_cookies().size(), cookies_set);

    // Silently, the provider's page showing up means the session is over.
    auto expired = sign_in(true, {}, "oic1");
    ASSERT_FALSE(expired);
    EXPECT_EQ(expired.error(), "SSO session expired");
    EXPECT_EQ(stored_token("oic1"), cookie);
    expect_only_fake_hosts();
}

// A later run of the program: a fresh process on the same profile folder signs in silently on the
// provider's session that the folder kept, without the form. The child is this test program, asked to run
// WebKitSignInChild alone with the folder and the proxy in its environment.
constexpr const char* kChildDataDir = "QV_TEST_CHILD_DATA_DIR";
constexpr const char* kChildProxy = "QV_TEST_CHILD_PROXY";

TEST_F(WebKitSignInTest, AFreshProcessOnTheKeptProfileSignsInSilently) {
    fake_.sign_in_hosts().set_auto_login("casey", 0);
    auto name = sign_in(false);
    ASSERT_TRUE(name) << name.error();
    ASSERT_EQ(fake_.sign_in_hosts().forms_served(), 1);

    const std::string data_env = std::string(kChildDataDir) + "=" + data_path().string();
    const std::string proxy_env = std::string(kChildProxy) + "=" + proxy_url();
    std::vector<std::string> env_texts = {data_env, proxy_env};
    for (char** e = environ; *e; ++e)
        env_texts.emplace_back(*e);
    std::vector<char*> child_env;
    for (std::string& text : env_texts)
        child_env.push_back(text.data());
    child_env.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=WebKitSignInChild.*";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, child_env.data()), 0);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the child did not end";
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fake_.sign_in_hosts().forms_served(), 1);
    const auto issued = fake_.sign_in_hosts().issued_tokens();
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(issued[1].user, "casey");
    expect_only_fake_hosts();
}

// The child's side: skipped unless the parent above started it.
TEST(WebKitSignInChild, SignsInSilentlyOnTheKeptProfile) {
    const char* data_dir = std::getenv(kChildDataDir);
    const char* proxy = std::getenv(kChildProxy);
    if (!data_dir || !proxy) GTEST_SKIP() << "run by AFreshProcessOnTheKeptProfileSignsInSilently";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    connections::use_secret_store(std::make_shared<FakeSecretStore>());
    const sso::SignInEnv env{store::DataDir::at(data_dir), platform::make_login_window_host({proxy}), {}};
    auto done = std::async(std::launch::async, [env] { return sso::sso_sign_in(env, "c1", true); });
    while (done.wait_for(0s) != std::future_status::ready) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    auto name = done.get();
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, "casey");
    connections::use_secret_store(nullptr);
}

}  // namespace
}  // namespace qv::test
