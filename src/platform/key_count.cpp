#include "platform/key_count.hpp"

#include <algorithm>
#include <utility>

#include "core/json/writer.hpp"

namespace qv::platform {

bool KeyCount::press(std::uint32_t time, std::uint16_t keycode) {
    // A press made without a time (a synthesized one) cannot be told from its return: each counts.
    if (time != 0) {
        const auto same = [&](const Seen& s) { return s.time == time && s.keycode == keycode; };
        if (std::any_of(seen_.begin(), seen_.end(), same)) return false;
        seen_[next_] = {time, keycode};
        next_ = (next_ + 1) % kRemembered;
    }
    ++count_;
    return true;
}

void KeyCount::reset() {
    count_ = 0;
}

std::string press_note_json(double x, double y, unsigned button, std::uint64_t keys) {
    // The toolkit counts from 1 (main, middle, secondary), then 8 and 9 for back and forward.
    static constexpr std::pair<unsigned, int> kButtons[] = {{1, 0}, {2, 1}, {3, 2}, {8, 3}, {9, 4}};
    int page_button = -1;
    for (const auto& [toolkit, page] : kButtons)
        if (toolkit == button) page_button = page;
    json::Writer w;
    w.begin_object();
    w.key("x");
    w.floating(x);
    w.key("y");
    w.floating(y);
    w.key("button");
    w.signed_integer(page_button);
    w.key("keys");
    w.unsigned_integer(keys);
    w.end_object();
    return w.take();
}

}  // namespace qv::platform
