// Pieces the folder-watch tests share: a temporary folder, a gate that holds the watcher's reads back,
// and a record of a watcher's messages that a test can wait on.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/folder_watcher.hpp"

namespace qv::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-watch-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string root() const { return root_.string(); }
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }
    void file(const std::string& rel, const std::string& text = "x") const {
        std::filesystem::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel) << text;
    }
    void folder(const std::string& rel) const { std::filesystem::create_directories(root_ / rel); }

private:
    std::filesystem::path root_;
};

// Files enough to overflow the system's inotify queue while its reader is held: each makes at least one
// event, and the queue holds `max_queued_events`.
inline int files_past_the_queue() {
    int limit = 0;
    if (!(std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit) || limit <= 0)
        throw std::runtime_error("cannot read the inotify queue's size");
    return limit + 1;
}

// A gate the watcher's thread waits at before it reads, while a test changes the disk.
struct ReadGate {
    std::mutex mutex;
    std::condition_variable cv;
    bool closed = false;
    bool waiting = false;

    platform::WatcherOptions options() {
        platform::WatcherOptions o;
        o.before_read = [this] {
            std::unique_lock lock(mutex);
            waiting = closed;
            cv.notify_all();
            cv.wait(lock, [this] { return !closed; });
        };
        return o;
    }
    void set(bool close) {
        {
            std::lock_guard lock(mutex);
            closed = close;
        }
        cv.notify_all();
    }
    // Closes the gate and changes the disk with `touch` until the thread waits at it: a read already past
    // the gate when it closed takes the change along and holds nothing, so the change is made again.
    void hold(const std::function<void()>& touch) {
        set(true);
        std::unique_lock lock(mutex);
        while (!waiting) {
            lock.unlock();
            touch();
            lock.lock();
            cv.wait_for(lock, std::chrono::milliseconds(200), [this] { return waiting; });
        }
    }
};

// Everything a watcher delivered, in order.
class WatchRecord {
public:
    platform::WatchSink sink() {
        return [this](platform::WatchMessage m) {
            {
                std::lock_guard lock(mutex_);
                messages_.push_back(std::move(m));
            }
            changed_.notify_all();
        };
    }

    // Waits (up to `limit`) until a message `matches`. Each wake looks only at the messages that came
    // since the last: an overflow delivers some 16,000 events, and looking through all of them on each one,
    // holding the lock the watcher's thread needs to deliver the next, took longer than the limit under load.
    bool wait_for(const std::function<bool(const platform::WatchMessage&)>& matches,
                  std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        std::size_t looked = 0;
        return changed_.wait_for(lock, limit, [&] {
            for (; looked < messages_.size(); ++looked)
                if (matches(messages_[looked])) return true;
            return false;
        });
    }
    // Waits until an event of `kind` names `path`.
    bool wait_event(platform::WatchEvent::Kind kind, const std::string& path,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return wait_for([&](const platform::WatchMessage& m) { return is_event(m, kind, path); }, limit);
    }
    bool wait_error(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return wait_for(
            [&](const platform::WatchMessage& m) {
                const auto* e = std::get_if<std::string>(&m);
                return e && *e == text;
            },
            limit);
    }
    std::vector<platform::WatchMessage> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    bool seen(const std::string& path) {
        std::lock_guard lock(mutex_);
        for (const auto& m : messages_)
            if (const auto* e = std::get_if<platform::WatchEvent>(&m))
                for (const auto& p : e->paths)
                    if (p == path) return true;
        return false;
    }

    static bool is_event(const platform::WatchMessage& m, platform::WatchEvent::Kind kind, const std::string& path) {
        const auto* e = std::get_if<platform::WatchEvent>(&m);
        if (!e || e->kind != kind) return false;
        for (const auto& p : e->paths)
            if (p == path) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::WatchMessage> messages_;
};

}  // namespace qv::test
