// platform/page_events.hpp — events on their way to the page. An event is accepted from any thread while
// a page is there to take it, and handed to the shell on the main thread in emit order; while there is no
// window, or its page has not loaded, the emit fails with the reason. An accepted event counts as pending
// until the page has run it, so a steady producer can wait for the page to keep up. No GTK here.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::platform::events {

namespace text {
inline constexpr std::string_view kNoWindow = "there is no window to deliver to";
inline constexpr std::string_view kPageNotLoaded = "the page is not loaded";
}  // namespace text

// Held by the shell until the page has run the event (or it was dropped): the event is pending until the
// last copy goes.
using Receipt = std::shared_ptr<void>;

// Hands one event to the page now; runs on the main thread.
using Sink = std::function<void(std::string_view name, std::string payload_json, Receipt receipt)>;

// The shell, on the main thread: where events go while the window exists (none once it is gone). A new
// sink starts with no page loaded.
void set_sink(Sink sink);

// The shell, on the main thread: whether the window's current document can take events.
void set_page_loaded(bool loaded);

// Any thread: queues the event for the page; fails when there is nothing to deliver to.
Status emit(std::string_view name, std::string payload_json);

// Any thread: the accepted events the page has not run yet.
std::size_t pending();

// Any thread: waits up to `timeout` while more than `limit` events are pending; true once at most `limit` are.
bool wait_for_room(std::size_t limit, std::chrono::milliseconds timeout);

}  // namespace qv::platform::events
