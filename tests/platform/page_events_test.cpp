#include "platform/page_events.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.hpp"

namespace qv::platform {
namespace {

class PageEvents : public ::testing::Test {
protected:
    void TearDown() override { events::set_sink(nullptr); }

    events::Sink recording_sink() {
        return [this](std::string_view name, std::string payload, events::Receipt) {
            delivered_.push_back(std::string(name) + " " + payload);
        };
    }

    // Runs the main loop until everything posted so far has run.
    static void drain() {
        bool done = false;
        post_to_main([&done] { done = true; });
        while (!done)
            g_main_context_iteration(nullptr, TRUE);
    }

    std::vector<std::string> delivered_;
};

// The shell's life as the emit sees it: each step changes what the shell reports, then emits once.
TEST_F(PageEvents, AnEmitFailsWithItsReasonWhileThereIsNothingToDeliverTo) {
    struct Step {
        std::string_view what;
        std::function<void()> change;
        std::string_view error;  // "" when the event is accepted
    };
    const std::string no_window(events::text::kNoWindow);
    const std::string not_loaded(events::text::kPageNotLoaded);
    const Step steps[] = {
        {"before the window exists", [] {}, no_window},
        {"a page that says it loaded without a window", [] { events::set_page_loaded(true); }, no_window},
        {"window created, page not loaded", [&] { events::set_sink(recording_sink()); }, not_loaded},
        {"page committed", [] { events::set_page_loaded(true); }, ""},
        {"the page's process ended", [] { events::set_page_loaded(false); }, not_loaded},
        {"a reloaded page committed", [] { events::set_page_loaded(true); }, ""},
        {"a new window starts unloaded", [&] { events::set_sink(recording_sink()); }, not_loaded},
        {"window gone", [] { events::set_sink(nullptr); }, no_window},
    };
    std::vector<std::string> accepted;
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::string payload = std::to_string(++n);
        const Status sent = events::emit("test://ping", payload);
        if (step.error.empty()) {
            EXPECT_TRUE(sent) << sent.error();
            accepted.push_back("test://ping " + payload);
        } else {
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error(), step.error);
        }
        drain();
    }
    EXPECT_EQ(delivered_, accepted);
}

// The window may go between the emit and its turn on the main thread: the event is dropped there, and
// nothing reaches the sink of a window that no longer exists.
TEST_F(PageEvents, AnAcceptedEventIsNotHandedToAWindowThatWentMeanwhile) {
    events::set_sink(recording_sink());
    events::set_page_loaded(true);
    ASSERT_TRUE(events::emit("a://first", "1"));
    ASSERT_TRUE(events::emit("a://second", "{\"n\":2}"));
    drain();
    ASSERT_TRUE(events::emit("a://late", "3"));
    events::set_sink(nullptr);
    drain();
    EXPECT_EQ(delivered_, (std::vector<std::string>{"a://first 1", "a://second {\"n\":2}"}));
}

// An event stays pending from its emit until the page has run it, however long the shell holds it; an
// event dropped on the way (no window any more) is no longer pending either.
TEST_F(PageEvents, AnEventIsPendingUntilThePageHasRunIt) {
    std::vector<events::Receipt> held;
    events::set_sink(
        [&](std::string_view, std::string, events::Receipt receipt) { held.push_back(std::move(receipt)); });
    events::set_page_loaded(true);
    ASSERT_EQ(events::pending(), 0u);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(events::emit("a://n", std::to_string(i)));
    EXPECT_EQ(events::pending(), 3u);  // queued for the main thread
    drain();
    EXPECT_EQ(events::pending(), 3u);  // with the shell, not run by the page yet
    EXPECT_FALSE(events::wait_for_room(2, std::chrono::milliseconds(20)));

    std::thread page([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.erase(held.begin());
    });
    EXPECT_TRUE(events::wait_for_room(2, std::chrono::seconds(10)));  // woken when one has run
    page.join();
    EXPECT_EQ(events::pending(), 2u);
    held.clear();
    EXPECT_EQ(events::pending(), 0u);

    ASSERT_TRUE(events::emit("a://late", "1"));
    events::set_sink(nullptr);
    drain();
    EXPECT_EQ(events::pending(), 0u);
    EXPECT_TRUE(events::wait_for_room(0, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace qv::platform
