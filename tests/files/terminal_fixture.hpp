// A terminal session on a real pseudo-terminal with /bin/sh, and a page stand-in that records what the
// session sends: the output bytes in order, each event's size, and the exit events. The stand-in can refuse
// every event (as with no page loaded) and can hold events back (a page that does not keep up).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/base64.hpp"
#include "files/states.hpp"
#include "files/terminal_session.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {

class PageStandIn {
public:
    files::TerminalEvents events() {
        return {[this](std::string_view name, std::string payload) { return take(name, std::move(payload)); },
                [this](std::size_t limit, std::chrono::milliseconds timeout) { return wait_for_room(limit, timeout); }};
    }

    // Every later event fails with `reason`.
    void refuse(std::string reason) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(reason);
    }
    // Held events stay pending until released; the reader then waits for room.
    void hold(bool holding) {
        {
            std::lock_guard lock(mutex_);
            holding_ = holding;
            pending_ = 0;
            most_pending_ = 0;
        }
        changed_.notify_all();
    }

    // Waits until `done` holds for what arrived so far; false after the time-out.
    bool wait_until(const std::function<bool(const PageStandIn&)>& done,
                    std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(*this); });
    }
    bool wait_for_output(std::string_view text) {
        return wait_until([text](const PageStandIn& p) { return p.output_.find(text) != std::string::npos; });
    }

    // Read these only from wait_until's test, or once the session has ended.
    std::string output_;
    std::vector<std::size_t> sizes_;  // decoded bytes per output event
    int exits_ = 0;
    int refused_ = 0;
    std::size_t most_pending_ = 0;

private:
    Status take(std::string_view name, std::string payload) {
        std::lock_guard lock(mutex_);
        if (name == files::kTerminalExitEvent) {
            ++exits_;
            EXPECT_EQ(payload, "null");
        } else if (refusal_) {
            ++refused_;
        } else {
            EXPECT_EQ(name, files::kTerminalOutputEvent);
            EXPECT_TRUE(payload.size() >= 2 && payload.front() == '"' && payload.back() == '"') << payload;
            auto bytes = codec::base64_decode(std::string_view(payload).substr(1, payload.size() - 2));
            EXPECT_TRUE(bytes) << payload;
            if (bytes) {
                sizes_.push_back(bytes->size());
                output_ += *bytes;
            }
            if (holding_) most_pending_ = std::max(most_pending_, ++pending_);
        }
        changed_.notify_all();
        if (refusal_ && name != files::kTerminalExitEvent) return fail(*refusal_);
        return {};
    }

    bool wait_for_room(std::size_t limit, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return pending_ <= limit; });
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> refusal_;
    bool holding_ = false;
    std::size_t pending_ = 0;
};

class TerminalTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        home_ = root_ / "home";
        std::filesystem::create_directories(home_);
        env_.set("SHELL", "/bin/sh");
        env_.set("PATH", "/usr/bin:/bin");
        env_.set("HOME", home_.c_str());
        env_.set("PS1", "$ ");
        env_.set("ENV", nullptr);
        env_.set("LC_ALL", "C");
    }
    void TearDown() override {
        files::kill_terminal_session(state_);
        TempDataDirTest::TearDown();
    }

    Status spawn(std::uint16_t cols = 80, std::uint16_t rows = 24) {
        return files::terminal_spawn(state_, page_.events(), cols, rows);
    }
    void type(std::string_view text) { ASSERT_TRUE(files::terminal_write(state_, text)); }
    int shell_pid() const { return state_.session ? state_.session->pid() : 0; }

    // In this order, so that the session ends before the page stand-in and the environment go.
    ScopedEnv env_;
    std::filesystem::path home_;
    PageStandIn page_;
    files::TerminalState state_;
};

}  // namespace qv::test
