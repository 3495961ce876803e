#include "sso/sign_in.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <stdexcept>

#include "sign_in_fixture.hpp"
#include "sso/in_flight.hpp"
#include "sso/outcome.hpp"
#include "sso/session_dir.hpp"
#include "sso/token_fetch_script.hpp"

namespace qv::test {
namespace {

using SignIn = SignInTest;

mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

bool is_v4_label(std::string_view label) {
    if (!label.starts_with("sso-login-")) return false;
    const std::string_view id = label.substr(10);
    if (id.size() != 36 || id[14] != '4' || std::string_view("89ab").find(id[19]) == std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (id[i] == '-')) return false;
        if (!dash && std::string_view("0123456789abcdef").find(id[i]) == std::string_view::npos) return false;
    }
    return true;
}

TEST_F(SignIn, InteractiveFusionSignInStoresTheTokenFetchedOnThePodsPage) {
    plant_connections({{}});
    host_->on_open = [](ScriptedWindow& w) {
        w.answer_evaluations({Result<std::string>("null"), token_result("h.p.s", "ada")});
    };
    auto done = start("c1", false);
    auto window = host_->window();
    ASSERT_TRUE(window);
    window->load(std::string(kIdpPage));
    window->load(std::string(kPodUi));
    auto result = done.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "ada");

    const auto& spec = window->spec;
    EXPECT_TRUE(is_v4_label(spec.label)) << spec.label;
    EXPECT_EQ(spec.title, "SSO Login — Pod");
    EXPECT_EQ(spec.width, 1024);
    EXPECT_EQ(spec.height, 768);
    EXPECT_TRUE(spec.visible);
    EXPECT_EQ(spec.start_url, kPodUi);
    EXPECT_EQ(spec.profile_dir, data_path() / "sso-sessions" / "c1");
    EXPECT_EQ(mode_of(data_path() / "sso-sessions"), 0700u);
    EXPECT_EQ(mode_of(spec.profile_dir), 0700u);

    const auto seen = window->seen();
    ASSERT_EQ(seen.scripts.size(), 1u);
    EXPECT_EQ(seen.scripts[0], sso::token_fetch_script());
    for (const auto& world : seen.worlds)
        EXPECT_EQ(world, sso::kSignInWorld);  // never the page's own world
    EXPECT_TRUE(window->destroyed());

    const auto c = stored("c1");
    EXPECT_EQ(c.sso_token, "h.p.s");
    EXPECT_EQ(c.username, "ada");
    EXPECT_GT(c.sso_fetched_at.value_or(0), 5u);
    EXPECT_FALSE(sso::sign_in_running("c1"));
}

TEST_F(SignIn, StartUrlsTitlesAndVisibilityFollowTheConnection) {
    struct Case {
        std::string base_url, kind, auth_type;
        bool silent;
        std::string start_url, title;
    };
    const Case cases[] = {
        // Trailing slashes go, one "/" joins, a path stays in front.
        {"https://pod.example.com/", "fusion", "sso", true, std::string(kPodUi), "SSO Login — Pod"},
        {"https://pod.example.com/sub///", "fusion", "sso", false,
         "https://pod.example.com/sub/fscmUI/faces/FuseWelcome", "SSO Login — Pod"},
        // An Autonomous Database or a basic connection takes the Fusion road too.
        {"https://pod.example.com", "atp", "basic", true, std::string(kPodUi), "SSO Login — Pod"},
        {"https://oic-a.integration.example.com//", "oic", "sso", false,
         "https://oic-a.integration.example.com/ic/home", "Integration Cloud Login — Pod"},
        // The window opens where requests under the base URL go: on the URL rebuilt from its reading, so
        // the origin the token is captured on is the one it is sent to.
        {"https://Pod.Example.com#@other.example.com", "fusion", "sso", false, std::string(kPodUi), "SSO Login — Pod"},
        {"https://oic-a.integration.example.com:443?@other.example.com", "oic", "sso", false,
         "https://oic-a.integration.example.com/ic/home", "Integration Cloud Login — Pod"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base_url + " " + c.kind);
        plant_connections({{.base_url = c.base_url, .kind = c.kind, .auth_type = c.auth_type}});
        auto done = start("c1", c.silent);
        auto window = host_->window(n++);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->spec.start_url, c.start_url);
        EXPECT_EQ(window->spec.title, c.title);
        EXPECT_EQ(window->spec.visible, !c.silent);
        window->destroy();
        EXPECT_EQ(done.get().error(), "Login window closed before completing");
    }
}

TEST_F(SignIn, FailuresBeforeTheWindowOpenNoWindowAndWriteNothing) {
    struct Case {
        Planted connection;
        std::string id;
        std::optional<std::string> open_failure;
        std::string error;
    };
    const std::string long_id(65, 'a');
    const Case cases[] = {
        {{}, "nope", {}, "Connection not found"},
        {{.base_url = "pod.example.com"}, "c1", {}, "Invalid base URL: not a valid absolute URL"},
        {{.base_url = "mailto:pod"}, "c1", {}, "Base URL has no host"},
        {{.base_url = "pod", .kind = "oic"}, "c1", {}, "Invalid instance URL: not a valid absolute URL"},
        // Forms that name another host to some readers of URLs: no window, so no token for either host.
        {{.base_url = "https://pod.example.com\\@other.example.com"},
         "c1",
         {},
         "Invalid base URL: it must not contain \"\\\""},
        {{.base_url = "https://pod.example.com@other.example.com"},
         "c1",
         {},
         "Invalid base URL: it must not contain a user name or password (an \"@\" before the host)"},
        {{.base_url = "https://oic-a.integration.example.com\\@other.example.com", .kind = "oic"},
         "c1",
         {},
         "Invalid instance URL: it must not contain \"\\\""},
        // The id names a folder: only a plain name of at most 64 characters is taken.
        {{.id = "../c1"}, "../c1", {}, "Failed to create session dir: invalid connection id"},
        {{.id = long_id, .kind = "oic"}, long_id, {}, "Failed to create session dir: invalid connection id"},
        {{}, "c1", "no display", "Failed to open login window: no display"},
        {{.base_url = "https://oic-a.integration.example.com", .kind = "oic"},
         "c1",
         "no display",
         "Failed to open login window: no display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error + " " + c.id);
        plant_connections({c.connection});
        // A window these failures must not reach fails at once rather than waiting for a person.
        host_->open_failure = c.open_failure.value_or("this window must not open");
        for (bool silent : {false, true})
            EXPECT_EQ(sign_in(c.id, silent).error(), c.error);
        EXPECT_EQ(host_->opened(), 0u);
        EXPECT_FALSE(sso::sign_in_running(c.id));
        if (c.id == c.connection.id) {
            EXPECT_EQ(stored(c.id).sso_token, "old.token");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(data_path() / "sso-sessions" / ".." / "c1"));
}

TEST_F(SignIn, AProfileFolderThatCannotBeMadeIsReported) {
    plant_connections({{}});
    put(data_path() / "sso-sessions", "a file where the folder goes");
    EXPECT_EQ(sign_in("c1", false).error().rfind("Failed to create session dir: ", 0), 0u);
    EXPECT_EQ(host_->opened(), 0u);

    const store::DataDir nowhere([]() -> Result<std::filesystem::path> { return fail("no home folder"); });
    EXPECT_EQ(sso::sso_session_dir(nowhere, "c1").error(), "Failed to resolve app data dir: no home folder");
}

TEST_F(SignIn, FailuresAfterTheWindowOpensKeepTheEarlierToken) {
    struct Case {
        std::string name;
        bool silent;
        std::function<void(SignInTest&, ScriptedWindow&)> drive;
        std::string error;
        int closes_by_body;
    };
    const auto reach_pod_ui = [](ScriptedWindow& w) {
        w.load(std::string(kIdpPage));
        w.load(std::string(kPodUi));
    };
    const Case cases[] = {
        {"silent, nothing reported", true, [](SignInTest&, ScriptedWindow&) {}, "Silent refresh timed out", 1},
        {"the person closes the window", false, [](SignInTest&, ScriptedWindow& w) { w.destroy(); },
         "Login window closed before completing", 0},
        {"silent, the identity provider asks", true,
         [](SignInTest&, ScriptedWindow& w) { w.load(std::string(kIdpPage)); }, "SSO session expired", 1},
        {"the script failed", false,
         [&](SignInTest&, ScriptedWindow& w) {
             w.answer_evaluations({Result<std::string>(R"({"success":false,"error":"anticsrf failed: 401"})")});
             reach_pod_ui(w);
         },
         "anticsrf failed: 401", 1},
        {"an empty result", false,
         [&](SignInTest&, ScriptedWindow& w) {
             w.answer_evaluations({Result<std::string>("{}")});
             reach_pod_ui(w);
         },
         "Failed to parse token-fetch result: missing field `success` at line 1 column 2 (raw: {})", 1},
        {"the script cannot start", false,
         [&](SignInTest&, ScriptedWindow& w) {
             w.fail_script_start("no page");
             reach_pod_ui(w);
         },
         "Failed to start token fetch: no page", 1},
        {"the result never comes", false, [&](SignInTest&, ScriptedWindow& w) { reach_pod_ui(w); },
         "Timed out waiting for the SSO token fetch to complete", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant_connections({{}});
        const std::size_t n = host_->opened();
        auto done = start("c1", c.silent);
        auto window = host_->window(n);
        ASSERT_TRUE(window);
        c.drive(*this, *window);
        EXPECT_EQ(done.get().error(), c.error);
        EXPECT_EQ(window->seen().closes, c.closes_by_body);
        EXPECT_TRUE(window->destroyed());
        const auto kept = stored("c1");
        EXPECT_EQ(kept.sso_token, "old.token");
        EXPECT_EQ(kept.sso_fetched_at, 5u);
        EXPECT_EQ(kept.username, "alice");
        EXPECT_FALSE(sso::sign_in_running("c1"));
    }
}

TEST_F(SignIn, AStoreThatFailsAfterTheCaptureIsTheReplyWithTheWindowClosed) {
    plant_connections({{}});
    auto done = start("c1", false);
    auto window = host_->window();
    ASSERT_TRUE(window);
    plant(R"({"connections":[]})");  // the connection went meanwhile
    window->answer_evaluations({token_result("h.p.s", "ada")});
    window->load(std::string(kIdpPage));
    window->load(std::string(kPodUi));
    EXPECT_EQ(done.get().error(), "Connection not found");
    EXPECT_EQ(window->seen().closes, 1);
}

// --- the in-flight guard -------------------------------------------------------------------------------

TEST_F(SignIn, TheGuardGivesUpAfter300TriesTwoHundredMillisecondsApart) {
    plant_connections({{}});
    auto held = sso::begin_sign_in("c1", env().timings);
    ASSERT_TRUE(held);
    EXPECT_EQ(sign_in("c1", false).error(), "Another sign-in for this connection is still running");
    const auto sleeps = clock_->sleeps();
    EXPECT_EQ(sleeps.size(), 300u);
    EXPECT_EQ(clock_->elapsed(), 60s);
    for (auto s : sleeps)
        EXPECT_EQ(s, 200ms);
    EXPECT_EQ(host_->opened(), 0u);
    EXPECT_TRUE(sso::sign_in_running("c1"));  // the holder keeps its entry
}

TEST_F(SignIn, ASecondSignInOfOneConnectionWaitsUntilTheFirstEnds) {
    plant_connections({{}});
    auto first = start("c1", false);
    auto first_window = host_->window(0);
    ASSERT_TRUE(first_window);
    std::size_t opened_while_waiting = 99;
    clock_->on_sleep = [&](std::size_t, sso::Duration elapsed) {
        if (elapsed != 1s) return;
        opened_while_waiting = host_->opened();
        first_window->destroy();
        for (int i = 0; i < 5000 && sso::sign_in_running("c1"); ++i)
            std::this_thread::sleep_for(1ms);
    };
    auto second = start("c1", false);
    auto second_window = host_->window(1);
    ASSERT_TRUE(second_window);
    EXPECT_EQ(opened_while_waiting, 1u);
    EXPECT_EQ(first.get().error(), "Login window closed before completing");
    EXPECT_TRUE(sso::sign_in_running("c1"));
    second_window->destroy();
    EXPECT_EQ(second.get().error(), "Login window closed before completing");
    EXPECT_EQ(clock_->sleeps().size(), 5u);
    EXPECT_FALSE(sso::sign_in_running("c1"));
}

TEST_F(SignIn, SignInsOfTwoConnectionsRunSideBySide) {
    plant_connections({{.id = "c1"}, {.id = "c2"}});
    auto one = start("c1", false);
    auto two = start("c2", false);
    auto w1 = host_->window(0);
    auto w2 = host_->window(1);
    ASSERT_TRUE(w1 && w2);
    EXPECT_TRUE(sso::sign_in_running("c1") && sso::sign_in_running("c2"));
    EXPECT_TRUE(clock_->sleeps().empty());  // neither waited in the guard
    w1->destroy();
    w2->destroy();
    EXPECT_FALSE(one.get());
    EXPECT_FALSE(two.get());
}

TEST_F(SignIn, AnAbandonedSignInGivesItsEntryBack) {
    plant_connections({{}});
    host_->on_open = [](ScriptedWindow&) { throw std::runtime_error("task dropped"); };
    EXPECT_THROW(static_cast<void>(sign_in("c1", false)), std::runtime_error);
    EXPECT_FALSE(sso::sign_in_running("c1"));
}

// --- the outcome slot ----------------------------------------------------------------------------------

TEST(OutcomeSlot, TheFirstReporterWins) {
    for (bool fetch_first : {true, false}) {
        SCOPED_TRACE(fetch_first);
        sso::OutcomeChannel channel = sso::make_outcome_channel();
        auto window = std::make_shared<ScriptedWindow>(platform::LoginWindowSpec{}, platform::LoginWindowEvents{});
        if (fetch_first) sso::report_outcome(*channel.slot, sso::CapturedToken{"t", "u"});
        sso::login_window_event(*channel.slot);
        sso::report_outcome(*channel.slot, sso::CapturedToken{"late", "u"});
        auto outcome = sso::await_sign_in_outcome(channel.receiver, 1s, *window);
        if (fetch_first) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->token, "t");
        } else {
            EXPECT_EQ(outcome.error(), "Login window closed before completing");
        }
        EXPECT_EQ(window->seen().closes, 1);
    }
}

TEST(OutcomeSlot, AChannelThatEndsWithoutAMessageLeavesTheWindowAlone) {
    sso::OutcomeChannel channel = sso::make_outcome_channel();
    auto window = std::make_shared<ScriptedWindow>(platform::LoginWindowSpec{}, platform::LoginWindowEvents{});
    channel.slot->sender.reset();
    EXPECT_EQ(sso::await_sign_in_outcome(channel.receiver, std::nullopt, *window).error(),
              "SSO login channel closed unexpectedly");
    EXPECT_EQ(window->seen().closes, 0);
}

}  // namespace
}  // namespace qv::test
