// post_to_main: one queue drained by one idle source on the default main context, so tasks posted from
// any thread run on the main thread in the order they were posted (events and replies keep their order).
#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

#include "platform/shell.hpp"

namespace qv::platform {

namespace {

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
bool drain_scheduled = false;

gboolean drain(gpointer) {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue_mutex);
        batch.swap(queue);
        drain_scheduled = false;
    }
    for (auto& task : batch)
        task();
    return G_SOURCE_REMOVE;
}

}  // namespace

void run_posted_tasks() {
    drain(nullptr);
}

void post_to_main(std::function<void()> task) {
    std::lock_guard lock(queue_mutex);
    queue.push_back(std::move(task));
    if (drain_scheduled) return;
    drain_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

}  // namespace qv::platform
