// The WebKitGTK sign-in windows against a local page server (libsoup) on the test's own main loop, under
// a virtual display: page loads, script worlds, cookies, the profile on disk, closing, and the calls a
// worker makes once the window is gone.
#include <ftw.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "platform/login_profiles.hpp"
#include "platform/login_window.hpp"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The mode of every folder and file under `folder` (itself included), links left out. A plain walk:
// the web engine may remove files while it runs.
std::map<std::string, mode_t> modes_under(const fs::path& folder) {
    static thread_local std::map<std::string, mode_t>* found = nullptr;
    std::map<std::string, mode_t> modes;
    found = &modes;
    ::nftw(
        folder.c_str(),
        [](const char* path, const struct stat* status, int kind, FTW*) {
            if (kind != FTW_SL && kind != FTW_SLN && kind != FTW_NS) (*found)[path] = status->st_mode;
            return 0;
        },
        16, FTW_PHYS);
    found = nullptr;
    return modes;
}

constexpr const char* kWorld = "test-sign-in";

// The page: sets a variable in its own world and an HttpOnly session cookie, and tries to open a pop-up.
std::vector<std::string> served_paths;

void serve_page(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
    const std::string p = path;
    served_paths.push_back(p);
    std::string body =
        "<html><body>" + p + "<script>window.pageSecret = 'mine'; window.open('/popup');</script></body></html>";
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    if (p == "/login") soup_message_headers_append(headers, "Set-Cookie", "SESSION=abc123; Path=/; HttpOnly");
    if (p == "/persistent")
        soup_message_headers_append(headers, "Set-Cookie", "KEPT=k1; Path=/; Max-Age=3600; HttpOnly");
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
}

class LoginWindowHostTest : public ::testing::Test {
protected:
    // The test's thread is the main thread: it holds the main loop's context, as gtk_main does.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-login-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        server_ = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server_, nullptr, serve_page, nullptr, nullptr);
        GError* error = nullptr;
        ASSERT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
        GSList* uris = soup_server_get_uris(server_);
        char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
        base_ = base;
        while (!base_.empty() && base_.back() == '/')
            base_.pop_back();
        g_free(base);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    void TearDown() override {
        soup_server_disconnect(server_);
        g_object_unref(server_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Runs the main loop until `done` holds or `limit` passes; true when it holds.
    static bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Runs `work` on a worker thread, as the sign-in does, while the main loop turns.
    template <class T>
    static T on_worker(std::function<T()> work) {
        std::optional<T> result;
        std::atomic<bool> finished = false;
        std::thread worker([&] {
            result.emplace(work());
            finished = true;
        });
        const bool done = run_until([&] { return finished.load(); }, 30s);
        worker.join();
        EXPECT_TRUE(done);
        return std::move(*result);
    }

    struct Opened {
        std::shared_ptr<LoginWindow> window;
        std::vector<std::pair<std::string, PageLoad>> loads;
        int destroyed = 0;
        std::function<void()> as_destroyed;  // runs in the window's destroyed event
    };

    std::shared_ptr<Opened> open(const std::string& path, const fs::path& profile, bool visible = false) {
        auto opened = std::make_shared<Opened>();
        LoginWindowSpec spec{"sso-login-test", "Sign in", 1024, 768, base_ + path, visible, profile};
        LoginWindowEvents events;
        events.page_load = [opened](const std::shared_ptr<LoginWindow>&, const std::string& url, PageLoad load) {
            opened->loads.emplace_back(url, load);
        };
        events.destroyed = [opened] {
            ++opened->destroyed;
            if (opened->as_destroyed) opened->as_destroyed();
        };
        auto window = host_->open(spec, std::move(events));
        EXPECT_TRUE(window) << window.error();
        if (window) opened->window = *window;
        return opened;
    }

    static bool finished(const Opened& opened) {
        return !opened.loads.empty() && opened.loads.back().second == PageLoad::Finished;
    }

    Result<std::string> evaluate(LoginWindow& window, std::string world, std::string expression) {
        std::optional<Result<std::string>> answer;
        Status asked = window.evaluate(world, std::move(expression), [&](Result<std::string> json) { answer = json; });
        if (!asked) return fail(asked.error());
        EXPECT_TRUE(run_until([&] { return answer.has_value(); }));
        return answer.value_or(fail("no answer"));
    }

    fs::path root_;
    SoupServer* server_ = nullptr;
    std::string base_;
    std::shared_ptr<LoginWindowHost> host_ = make_login_window_host();
};

TEST_F(LoginWindowHostTest, ReportsLoadsAnswersScriptsInItsOwnWorldAndEndsOnce) {
    auto opened = open("/login", root_ / "a");
    ASSERT_TRUE(run_until([&] { return finished(*opened); }));
    EXPECT_EQ(opened->loads.front(), std::make_pair(base_ + "/login", PageLoad::Started));
    EXPECT_EQ(opened->loads.back(), std::make_pair(base_ + "/login", PageLoad::Finished));
    LoginWindow& window = *opened->window;

    // JSON from the isolated world, undefined as "null", an error as no text; the page's own variables and
    // any command channel stay out of reach.
    EXPECT_EQ(evaluate(window, kWorld, "({a: [1, 'x']})").value_or("?"), R"({"a":[1,"x"]})");
    EXPECT_EQ(evaluate(window, kWorld, "undefined").value_or("?"), "null");
    EXPECT_FALSE(evaluate(window, kWorld, "nope.nothing"));
    EXPECT_EQ(evaluate(window, kWorld, "typeof window.pageSecret").value_or("?"), R"("undefined")");
    EXPECT_EQ(evaluate(window, kWorld, "typeof window.webkit?.messageHandlers").value_or("?"), R"("undefined")");
    ASSERT_TRUE(window.run_script(kWorld, "window.fromSignIn = 7;"));
    EXPECT_EQ(evaluate(window, kWorld, "window.fromSignIn").value_or("?"), "7");
    EXPECT_EQ(evaluate(window, "other-world", "typeof window.fromSignIn").value_or("?"), R"("undefined")");

    // The HttpOnly cookie, read from a worker; the main thread may not block on it.
    auto cookies = on_worker<Result<std::vector<Cookie>>>([&] { return window.read_cookies(base_ + "/"); });
    ASSERT_TRUE(cookies) << cookies.error();
    ASSERT_EQ(cookies->size(), 1u);
    EXPECT_EQ((*cookies)[0].name, "SESSION");
    EXPECT_EQ((*cookies)[0].value, "abc123");
    EXPECT_FALSE(window.read_cookies(base_ + "/"));
    EXPECT_EQ(on_worker<Result<std::string>>([&] { return window.current_url(); }).value_or("?"), base_ + "/login");

    ASSERT_TRUE(window.close());
    ASSERT_TRUE(run_until([&] { return opened->destroyed > 0; }));
    EXPECT_TRUE(window.destroyed());
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.run_script(kWorld, "1"));
    EXPECT_FALSE(window.evaluate(kWorld, "1", [](Result<std::string>) { ADD_FAILURE() << "answered"; }));
    EXPECT_FALSE(on_worker<Result<std::vector<Cookie>>>([&] { return window.read_cookies(base_ + "/"); }));
    EXPECT_FALSE(window.current_url());
    run_until([] { return false; }, 200ms);
    EXPECT_EQ(opened->destroyed, 1);
}

TEST_F(LoginWindowHostTest, OpensFromAWorkerAndNoPopUpOpens) {
    served_paths.clear();
    std::shared_ptr<Opened> opened =
        on_worker<std::shared_ptr<Opened>>([&] { return open("/login", root_ / "w", true); });
    ASSERT_TRUE(opened->window);
    ASSERT_TRUE(run_until([&] { return finished(*opened); }));
    run_until([] { return false; }, 500ms);  // time for the page's pop-up to have loaded
    EXPECT_EQ(served_paths, std::vector<std::string>{"/login"});
    ASSERT_TRUE(opened->window->close());
    ASSERT_TRUE(run_until([&] { return opened->destroyed == 1; }));
}

TEST_F(LoginWindowHostTest, TheProfileKeepsItsCookiesPrivatelyAcrossWindows) {
    const fs::path profile = root_ / "profile";
    auto first = open("/persistent", profile);
    ASSERT_TRUE(run_until([&] { return finished(*first); }));
    ASSERT_TRUE(first->window->close());
    ASSERT_TRUE(run_until([&] { return first->destroyed == 1; }));

    // A second window on the same folder shares the context, and so the cookie.
    auto second = open("/other", profile);
    ASSERT_TRUE(run_until([&] { return finished(*second); }));
    LoginWindow& window = *second->window;
    auto cookies = on_worker<Result<std::vector<Cookie>>>([&] { return window.read_cookies(base_ + "/"); });
    ASSERT_TRUE(cookies) << cookies.error();
    ASSERT_EQ(cookies->size(), 1u);
    EXPECT_EQ((*cookies)[0].value, "k1");
    // What the profile holds as the window goes. The engine writes its disk cache in the background, so
    // a record may still land after the close; the folder's own mode keeps that one from others.
    std::map<std::string, mode_t> modes;
    second->as_destroyed = [&] { modes = modes_under(profile); };
    ASSERT_TRUE(window.close());
    ASSERT_TRUE(run_until([&] { return second->destroyed == 1; }));

    // The cookie database is written in the folder; every folder is 0700 and every file 0600.
    ASSERT_TRUE(modes.contains((profile / "cookies.sqlite").string()));
    ASSERT_TRUE(modes.contains(profile.string()));
    for (const auto& [path, mode] : modes)
        EXPECT_EQ(mode & 07777, S_ISDIR(mode) ? 0700u : 0600u) << path;
}

TEST(KeepProfilePrivate, MakesFoldersAndFilesTheUsersAloneAndLeavesLinkTargets) {
    const fs::path root = fs::temp_directory_path() / ("qv-profile-" + std::to_string(::getpid()));
    const fs::path outside = root.string() + "-outside";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(outside);
    for (const fs::path& file : {root / "top.db", root / "a" / "b" / "deep.db", outside / "theirs"}) {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
        fs::permissions(
            file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    }
    fs::permissions(root / "a", fs::perms::owner_all | fs::perms::group_all);
    fs::create_directory_symlink(outside, root / "a" / "link");

    keep_profile_private(root);
    const auto modes = modes_under(root);
    EXPECT_EQ(modes.size(), 5u);  // root, a, a/b and the two files; not the link
    for (const auto& [path, mode] : modes)
        EXPECT_EQ(mode & 07777, S_ISDIR(mode) ? 0700u : 0600u) << path;
    EXPECT_EQ(fs::status(outside / "theirs").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    keep_profile_private(root / "gone");  // a removed profile: nothing to do
    fs::remove_all(root);
    fs::remove_all(outside);
}

}  // namespace
}  // namespace qv::platform
