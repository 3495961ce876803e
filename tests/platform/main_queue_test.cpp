/*
 * Runs post_to_main against a real GLib main loop: four threads post numbered tasks, and the last
 * task to run quits the loop. The tasks change seen, done and off_loop without a lock, which
 * relies on all of them running on the loop's thread.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/shell.hpp"

namespace qv::platform {
namespace {

// Replies and events share this queue, so what one thread posts must run in its order, on the loop.
TEST(MainQueue, RunsTasksFromManyThreadsOnTheLoopThreadInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kTasks = 500;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const auto loop_thread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);
    int done = 0;
    bool off_loop = false;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                // t and i are copied because the task may run after the posting loop has moved on.
                post_to_main([&, t, i] {
                    off_loop |= std::this_thread::get_id() != loop_thread;
                    seen[t].push_back(i);
                    if (++done == kThreads * kTasks) g_main_loop_quit(loop);
                });
            }
        });
    }
    // Ends the loop after 20 seconds, so a lost task shows up as a low count instead of a hang.
    const guint guard = g_timeout_add_seconds(
        20,
        [](gpointer l) {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    for (auto& p : posters)
        p.join();
    g_source_remove(guard);
    g_main_loop_unref(loop);

    EXPECT_EQ(done, kThreads * kTasks);
    EXPECT_FALSE(off_loop);
    // Order is checked within each thread only; how the threads interleave is left open.
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i)
            EXPECT_EQ(order[i], i);
    }
}

}  // namespace
}  // namespace qv::platform
