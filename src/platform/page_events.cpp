#include "platform/page_events.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/shell.hpp"

namespace qv::platform::events {

namespace {

std::mutex mutex;
std::shared_ptr<const Sink> current_sink;  // shared, so delivery needs no lock while it runs
bool page_loaded = false;

std::mutex pending_mutex;
std::condition_variable pending_fell;
std::size_t pending_count = 0;

void settle_one() {
    {
        std::lock_guard lock(pending_mutex);
        --pending_count;
    }
    pending_fell.notify_all();
}

// The event's place in the count, given back when the last copy of the receipt goes.
Receipt new_receipt() {
    {
        std::lock_guard lock(pending_mutex);
        ++pending_count;
    }
    static int tag;  // the receipt carries nothing; its deleter is the point
    return Receipt(&tag, [](void*) { settle_one(); });
}

}  // namespace

void set_sink(Sink sink) {
    std::lock_guard lock(mutex);
    current_sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    page_loaded = false;
}

void set_page_loaded(bool loaded) {
    std::lock_guard lock(mutex);
    page_loaded = loaded;
}

Status emit(std::string_view name, std::string payload_json) {
    {
        std::lock_guard lock(mutex);
        if (!current_sink) return fail(text::kNoWindow);
        if (!page_loaded) return fail(text::kPageNotLoaded);
    }
    // The sink is looked up again on the main thread: the window may have gone in between.
    post_to_main([name = std::string(name), payload = std::move(payload_json), receipt = new_receipt()]() mutable {
        std::shared_ptr<const Sink> sink;
        {
            std::lock_guard lock(mutex);
            sink = current_sink;
        }
        if (sink) (*sink)(name, std::move(payload), std::move(receipt));
    });
    return {};
}

std::size_t pending() {
    std::lock_guard lock(pending_mutex);
    return pending_count;
}

bool wait_for_room(std::size_t limit, std::chrono::milliseconds timeout) {
    std::unique_lock lock(pending_mutex);
    return pending_fell.wait_for(lock, timeout, [limit] { return pending_count <= limit; });
}

}  // namespace qv::platform::events
