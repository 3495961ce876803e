#include "platform/page_events.hpp"

#include <memory>
#include <mutex>

#include "platform/shell.hpp"

namespace qv::platform::events {

namespace {

std::mutex mutex;
std::shared_ptr<const Sink> current_sink;  // shared, so delivery needs no lock while it runs
bool page_loaded = false;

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
    post_to_main([name = std::string(name), payload = std::move(payload_json)]() mutable {
        std::shared_ptr<const Sink> sink;
        {
            std::lock_guard lock(mutex);
            sink = current_sink;
        }
        if (sink) (*sink)(name, std::move(payload));
    });
    return {};
}

}  // namespace qv::platform::events
