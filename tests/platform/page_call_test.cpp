// Replies and events handed to a real page through its fixed functions: every text arrives exactly as sent
// and stays data, whatever it holds.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/ipc_wire.hpp"
#include "platform/page_call.hpp"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// The page's side as the program's page has it: answers and events are recorded in order.
constexpr const char* kPage = R"(<html><body><script>
window.got = [];
window.__QV_IPC__ = {
  answer: (id, reply) => window.got.push(["answer", id, reply]),
  emit: (name, payload) => window.got.push(["event", name, payload]),
};
window.alert = () => window.got.push(["alert"]);
</script></body></html>)";

// Gives each test a fresh web view with kPage loaded. WebKit's callbacks arrive through the main
// context, so they run only while run_until turns it on the test's own thread.
class PageCall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        // A new widget starts with a floating reference; sinking it makes the fixture an owner,
        // which the unref in TearDown balances.
        view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
        bool loaded = false;
        const gulong handler = g_signal_connect(view_, "load-changed",
                                                G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                                    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                                                }),
                                                &loaded);
        webkit_web_view_load_html(view_, kPage, "https://page.invalid/");
        ASSERT_TRUE(run_until([&] { return loaded; }));
        // The handler writes through a pointer to the local loaded, so it must be gone before a
        // later load could follow that pointer out of this function.
        g_signal_handler_disconnect(view_, handler);
    }
    void TearDown() override {
        if (view_) g_object_unref(view_);
    }

    // Tests the condition before the clock, so one that already holds succeeds at once. The
    // iteration does not block, which lets the limit be noticed even when no event comes; the
    // short sleep keeps the loop from spinning.
    static bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // What the page recorded, as JSON text.
    std::string recorded() {
        // The text stays unset until the callback runs, which tells an empty answer from none yet.
        struct Read {
            std::optional<std::string> text;
        } read;
        // A length of -1 means the script is null-terminated, and a null world name means the
        // page's own world, where window.got lives.
        webkit_web_view_evaluate_javascript(
            view_, "JSON.stringify(window.got)", -1, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                auto& out = *static_cast<Read*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
                // A script error becomes the returned text, so a failed comparison prints it.
                if (!value) {
                    out.text = std::string("error: ") + (error ? error->message : "?");
                    g_clear_error(&error);
                    return;
                }
                // Both the string and the value belong to the caller here, hence the g_free and
                // the unref.
                char* text = jsc_value_to_string(value);
                out.text = text;
                g_free(text);
                g_object_unref(value);
            },
            &read);
        EXPECT_TRUE(run_until([&] { return read.text.has_value(); }));
        return read.text.value_or("");
    }

    WebKitWebView* view_ = nullptr;
};

TEST_F(PageCall, RepliesAndEventsArriveAsSentAndInOrder) {
    // If this text escaped its string it would call alert, which kPage replaces with a recorder,
    // so an extra entry would spoil the comparison.
    const std::string hostile = R"j("); alert(1); (")j";
    const std::string markup = "</script><script>alert(2)</script>\u2028\u2029\\u0041";
    const std::string large(1 << 20, 'x');  // a large result's page
    call_page_function(view_, wire::kReplyFunction, {{"id", "p.\"1"}, {"reply", hostile}});
    call_page_function(view_, wire::kReplyFunction, {{"id", "p.2"}, {"reply", markup}});
    // An event's payload is JSON text that the page receives as a value: the expected entry holds
    // an object here, while replies stay strings.
    call_page_function(view_, wire::kEventFunction, {{"name", "a\"b"}, {"payload", R"j({"rows":5,"text":"\")"})j"}});
    call_page_function(view_, wire::kReplyFunction, {{"id", "p.3"}, {"reply", large}});
    // A text that is not UTF-8 arrives with the bad byte replaced, not dropped.
    call_page_function(view_, wire::kReplyFunction, {{"id", "p.4"}, {"reply", "ok \xff end"}});

    const std::string expected = R"j([["answer","p.\"1","\"); alert(1); (\""],)j"
                                 R"(["answer","p.2","</script><script>alert(2)</script>)" "\u2028\u2029" R"(\\u0041"],)"
                                 R"j(["event","a\"b",{"rows":5,"text":"\")"}],)j"
                                 R"(["answer","p.3",")" +
                                 large + R"("],["answer","p.4","ok )" "\xef\xbf\xbd" R"( end"]])";
    // These calls pass no callback, so the record is read again until it matches. Comparing it
    // whole also catches a wrong order or a stray entry; the message is cut because the record
    // holds over a megabyte.
    EXPECT_TRUE(run_until([&] { return recorded() == expected; }, 30s)) << recorded().substr(0, 400);
}

TEST_F(PageCall, TheDoneCallbackComesOnceThePageHasRunTheFunction) {
    bool done = false;
    call_page_function(
        view_, wire::kEventFunction, {{"name", "test://ping"}, {"payload", "null"}},
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            finish_page_function(view, result);
            *static_cast<bool*>(data) = true;
        },
        &done);
    ASSERT_TRUE(run_until([&] { return done; }));
    // Read once, without polling for a match: the entry must be there by the time the callback has
    // run. The payload arrives as null itself, not as the string "null".
    EXPECT_EQ(recorded(), R"([["event","test://ping",null]])");
}

}  // namespace
}  // namespace qv::platform
