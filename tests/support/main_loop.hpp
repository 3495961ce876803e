// Turns the test's own GLib main loop (as WebKitGTK and GTK need) until a condition holds.
#pragma once
#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qv::test {

// Runs the default main context until `done` holds or `limit` passes; true when it holds.
inline bool run_until(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qv::test
