#include "platform/page_recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qv::platform {
namespace {

using Action = PageRecovery::Action;
using namespace std::chrono_literals;

// One life of a window's page: each step is an end of its process at a time after the start, and what the
// window must then do and tell the next page.
TEST(PageRecovery, ReloadsOnceThenGivesUpWhenTheReloadedPageDiesSoon) {
    struct Step {
        std::string_view what;
        std::chrono::seconds at;
        PageEnd end;
        bool closing;
        Action action;
        std::string_view notice;  // what the next page is told, once
    };
    const Step steps[] = {
        {"the program's own close is no crash", 0s, PageEnd::Ended, true, Action::Ignore, "null"},
        {"a first crash reloads", 5s, PageEnd::Crashed, false, Action::Reload, R"({"cause":"crashed"})"},
        {"a page that stayed up past the window reloads again", 5s + kRepeatWindow, PageEnd::OutOfMemory, false,
         Action::Reload, R"({"cause":"out-of-memory"})"},
        {"a close soon after is still no crash", 6s + kRepeatWindow, PageEnd::Ended, true, Action::Ignore, "null"},
        {"dying again soon after a reload gives up", 7s + kRepeatWindow, PageEnd::Crashed, false, Action::GiveUp,
         "null"},
        {"after giving up nothing reloads", 500s, PageEnd::Crashed, false, Action::Ignore, "null"},
    };
    PageRecovery recovery;
    const auto start = PageRecovery::Clock::now();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(recovery.on_page_ended(step.end, step.closing, start + step.at), step.action);
        EXPECT_EQ(recovery.take_notice_json(), step.notice);
        EXPECT_EQ(recovery.take_notice_json(), "null") << "told once only";
    }
}

// A notice not yet taken when the page dies again is not shown by a page that is never loaded.
TEST(PageRecovery, GivingUpDropsANoticeNotYetTaken) {
    PageRecovery recovery;
    const auto now = PageRecovery::Clock::now();
    ASSERT_EQ(recovery.on_page_ended(PageEnd::Ended, false, now), Action::Reload);
    ASSERT_EQ(recovery.on_page_ended(PageEnd::Crashed, false, now + 1s), Action::GiveUp);
    EXPECT_EQ(recovery.take_notice_json(), "null");
}

TEST(PageRecovery, TheMessageNamesTheCauseAndAsksForARestart) {
    const std::pair<PageEnd, std::string_view> cases[] = {
        {PageEnd::Crashed, "its process crashed"},
        {PageEnd::OutOfMemory, "its process ran out of memory"},
        {PageEnd::Ended, "its process was ended"},
    };
    for (const auto& [end, cause] : cases) {
        SCOPED_TRACE(cause);
        const std::string message = give_up_message(end);
        EXPECT_NE(message.find(cause), std::string::npos) << message;
        EXPECT_NE(message.find("must be restarted"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace qv::platform
