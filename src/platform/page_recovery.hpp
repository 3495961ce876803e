// platform/page_recovery.hpp — what the window does when its page's process ends: load the page again,
// tell the page once that it was, and give up with a message when a reloaded page dies again soon. The
// decisions and their texts only; no GTK here (the shell acts on them).
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// Why the page's process ended, as the engine tells it.
enum class PageEnd { Crashed, OutOfMemory, Ended };

namespace recovery_text {
// The cause as the page's notice carries it (the page words it).
inline constexpr std::string_view kCauseCrashed = "crashed";
inline constexpr std::string_view kCauseOutOfMemory = "out-of-memory";
inline constexpr std::string_view kCauseEnded = "ended";
}  // namespace recovery_text

// A page that dies again within this time of being reloaded is not reloaded again.
inline constexpr std::chrono::seconds kRepeatWindow{60};

class PageRecovery {
public:
    using Clock = std::chrono::steady_clock;
    enum class Action {
        Reload,  // load the page again in the same window
        GiveUp,  // it died again soon after a reload: show the message and reload no more
        Ignore,  // the window is closing, or recovery has already given up
    };

    // The page's process ended at `now`; `closing`: the program is closing the window.
    Action on_page_ended(PageEnd end, bool closing, Clock::time_point now);

    // The notice of the last reload for the page, once: {"cause":"…"}, or null when there is none.
    std::string take_notice_json();

private:
    std::optional<Clock::time_point> last_reload_;
    std::optional<PageEnd> notice_;
    bool gave_up_ = false;
};

// The cause's wire name in the page's notice.
std::string_view cause_name(PageEnd end);

// The window's message once recovery gives up: what ended the page, and that the program must start again.
std::string give_up_message(PageEnd end);

}  // namespace qv::platform
