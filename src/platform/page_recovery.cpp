/*
 * Decides between reloading and giving up from the time since the last reload, and holds the cause
 * of that reload until it is taken once as JSON. Giving up is final for the object, since nothing
 * clears that flag.
 */
#include "platform/page_recovery.hpp"

#include <fmt/core.h>

#include "core/json/writer.hpp"

namespace qv::platform {

PageRecovery::Action PageRecovery::on_page_ended(PageEnd end, bool closing, Clock::time_point now) {
    if (closing || gave_up_) return Action::Ignore;
    // A page that cannot stay up would otherwise be reloaded over and over.
    if (last_reload_ && now - *last_reload_ < kRepeatWindow) {
        // The window runs from the last reload and its end is excluded: after a reload at 0 s, an
        // end at 59 s gives up, while one at 60 s reloads and restarts the window.
        gave_up_ = true;
        notice_.reset();
        return Action::GiveUp;
    }
    last_reload_ = now;
    notice_ = end;
    return Action::Reload;
}

std::string PageRecovery::take_notice_json() {
    // This is the JSON literal null as text, so the result is valid JSON in both cases.
    if (!notice_) return "null";
    std::string json = "{\"cause\":";
    json::append_escaped(json, cause_name(*notice_));
    json += '}';
    notice_.reset();
    return json;
}

std::string_view cause_name(PageEnd end) {
    switch (end) {
        case PageEnd::Crashed:
            return recovery_text::kCauseCrashed;
        case PageEnd::OutOfMemory:
            return recovery_text::kCauseOutOfMemory;
        case PageEnd::Ended:
            break;
    }
    return recovery_text::kCauseEnded;
}

std::string give_up_message(PageEnd end) {
    const char* why = end == PageEnd::Crashed       ? "its process crashed"
                      : end == PageEnd::OutOfMemory ? "its process ran out of memory"
                                                    : "its process was ended";
    return fmt::format(
        "The window's page stopped again soon after it was reloaded: {}.\n\nQuorvane must be restarted. Your tabs "
        "are kept as they were last saved.",
        why);
}

}  // namespace qv::platform
