// A scripted stand-in for the sign-in windows and a clock the test moves by hand. The window answers each way
// the web-view shell can: page loads in any order, evaluation answers that are JSON, errors or never come,
// scripts that fail to start, cookie jars per URL that can fail to read, and a destruction at any moment,
// after which every call fails and is counted.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "platform/login_window.hpp"
#include "sso/timings.hpp"

namespace qv::test {

using platform::Cookie;
using platform::PageLoad;

// Sleeping moves the clock at once; each sleep is recorded and may run a hook (to load a page, close the
// window, …) at the moment it ends. A short real pause lets other threads of the test run meanwhile.
class FakeClock final : public sso::SignInClock {
public:
    std::chrono::steady_clock::time_point now() const override {
        std::lock_guard lock(mutex_);
        return start_ + elapsed_;
    }
    void sleep_for(sso::Duration duration) const override {
        std::function<void(std::size_t, sso::Duration)> hook;
        sso::Duration at;
        std::size_t nth;
        {
            std::lock_guard lock(mutex_);
            elapsed_ += duration;
            sleeps_.push_back(duration);
            hook = on_sleep;
            at = elapsed_;
            nth = sleeps_.size();
        }
        if (hook) hook(nth, at);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sso::Duration elapsed() const {
        std::lock_guard lock(mutex_);
        return elapsed_;
    }
    std::vector<sso::Duration> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    // Runs after each sleep with its number (from 1) and the time elapsed since the start; set it before the
    // clock is used.
    std::function<void(std::size_t nth, sso::Duration elapsed)> on_sleep;

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    mutable sso::Duration elapsed_{};
    mutable std::vector<sso::Duration> sleeps_;
};

class ScriptedWindow final : public platform::LoginWindow, public std::enable_shared_from_this<ScriptedWindow> {
public:
    ScriptedWindow(platform::LoginWindowSpec built_from, platform::LoginWindowEvents events)
        : spec(std::move(built_from)), watches_page_loads(bool(events.page_load)), events_(std::move(events)) {
        url_ = spec.start_url;
    }

    // --- the script -------------------------------------------------------------------------------------
    // Answers to `evaluate`, in order; an empty entry is an evaluation that never answers. When they run out
    // the answer is "null" (the script still runs).
    void answer_evaluations(std::vector<std::optional<Result<std::string>>> answers) {
        std::lock_guard lock(mutex_);
        for (auto& a : answers)
            answers_.push_back(std::move(a));
    }
    // A failure of `run_script` / `evaluate` itself, while the window lives.
    void fail_script_start(std::string reason) {
        std::lock_guard lock(mutex_);
        script_start_failure_ = std::move(reason);
    }
    void fail_evaluation_start(std::string reason) {
        std::lock_guard lock(mutex_);
        evaluation_start_failure_ = std::move(reason);
    }
    // The cookies of one URL, or the failure of reading them.
    void put_cookies(const std::string& url, Result<std::vector<Cookie>> jar) {
        std::lock_guard lock(mutex_);
        jars_.insert_or_assign(url, std::move(jar));
    }

    // A page load, reported as the shell does (the test thread plays the main thread).
    void load(const std::string& url, PageLoad kind = PageLoad::Finished) {
        {
            std::lock_guard lock(mutex_);
            if (destroyed_) return;
            if (kind == PageLoad::Finished) url_ = url;
        }
        if (events_.page_load) events_.page_load(shared_from_this(), url, kind);
    }
    // The person closes the window, or the shell destroys it: reported once.
    void destroy() {
        platform::LoginWindowEvents events;
        {
            std::lock_guard lock(mutex_);
            if (destroyed_) return;
            destroyed_ = true;
            events = std::move(events_);
            events_ = {};
        }
        if (events.destroyed) events.destroyed();
    }

    // --- what happened ----------------------------------------------------------------------------------
    const platform::LoginWindowSpec spec;
    const bool watches_page_loads;  // the window was built with a page-load handler
    struct Seen {
        std::vector<std::string> scripts;  // run_script calls that started
        std::vector<std::string> worlds;   // the world of every script call
        std::vector<std::string> cookie_reads;
        int evaluations = 0;
        int closes = 0;
        int calls_after_destruction = 0;
    };
    Seen seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // --- platform::LoginWindow ------------------------------------------------------------------------
    Status run_script(std::string_view world, std::string script) override {
        std::lock_guard lock(mutex_);
        if (destroyed_) return gone();
        seen_.worlds.emplace_back(world);
        if (script_start_failure_) return fail(*script_start_failure_);
        seen_.scripts.push_back(std::move(script));
        return {};
    }
    Status evaluate(std::string_view world, std::string, JsonAnswer answer) override {
        std::optional<Result<std::string>> reply;
        {
            std::lock_guard lock(mutex_);
            if (destroyed_) return gone();
            seen_.worlds.emplace_back(world);
            if (evaluation_start_failure_) return fail(*evaluation_start_failure_);
            ++seen_.evaluations;
            if (answers_.empty()) {
                reply = Result<std::string>("null");
            } else {
                reply = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        if (reply) answer(std::move(*reply));
        return {};
    }
    Result<std::vector<Cookie>> read_cookies(const std::string& url) override {
        std::lock_guard lock(mutex_);
        if (destroyed_) return gone();
        seen_.cookie_reads.push_back(url);
        auto jar = jars_.find(url);
        return jar == jars_.end() ? Result<std::vector<Cookie>>(std::vector<Cookie>{}) : jar->second;
    }
    Result<std::string> current_url() override {
        std::lock_guard lock(mutex_);
        if (destroyed_) return gone();
        return url_;
    }
    Status close() override {
        {
            std::lock_guard lock(mutex_);
            if (destroyed_) return gone();
            ++seen_.closes;
        }
        destroy();
        return {};
    }
    bool destroyed() const override {
        std::lock_guard lock(mutex_);
        return destroyed_;
    }

private:
    // Called with the lock held.
    std::unexpected<std::string> gone() {
        ++seen_.calls_after_destruction;
        return fail("the window is gone");
    }

    mutable std::mutex mutex_;
    platform::LoginWindowEvents events_;
    std::string url_;
    bool destroyed_ = false;
    std::deque<std::optional<Result<std::string>>> answers_;
    std::optional<std::string> script_start_failure_;
    std::optional<std::string> evaluation_start_failure_;
    std::map<std::string, Result<std::vector<Cookie>>> jars_;
    Seen seen_;
};

// Builds scripted windows, or fails as the shell would; the test waits for each window to open and scripts
// it from there. `on_open` runs before `open` returns, for what a window shows from its first moment.
class ScriptedHost final : public platform::LoginWindowHost {
public:
    Result<std::shared_ptr<platform::LoginWindow>> open(const platform::LoginWindowSpec& spec,
                                                        platform::LoginWindowEvents events) override {
        if (open_failure) return fail(*open_failure);
        auto window = std::make_shared<ScriptedWindow>(spec, std::move(events));
        if (on_open) on_open(*window);
        {
            std::lock_guard lock(mutex_);
            windows_.push_back(window);
        }
        opened_.notify_all();
        return window;
    }

    // The `n`-th window (from 0) once it is open; null when it does not open within a few seconds.
    std::shared_ptr<ScriptedWindow> window(std::size_t n = 0) {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(5), [&] { return windows_.size() > n; });
        return windows_.size() > n ? windows_[n] : nullptr;
    }
    std::size_t opened() {
        std::lock_guard lock(mutex_);
        return windows_.size();
    }

    std::optional<std::string> open_failure;
    std::function<void(ScriptedWindow&)> on_open;

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::vector<std::shared_ptr<ScriptedWindow>> windows_;
};

}  // namespace qv::test
