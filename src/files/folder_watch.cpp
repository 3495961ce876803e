/*
 * Turns raw watcher messages into one report per burst of changes. The watcher's callback pushes
 * into a channel and a detached thread drains it, reducing each burst to a list of distinct
 * folders that updates the search index and is then emitted as an event. Callback, thread and
 * watch record each hold a share of the channel, so it lives as long as the last of them. Dropping
 * the watch closes the channel, and that is how the thread learns to end, since nothing joins it.
 */
#include "files/folder_watch.hpp"

#include <algorithm>
#include <thread>
#include <utility>
#include <variant>

#include "core/json/writer.hpp"
#include "core/log/log.hpp"
#include "files/search_update.hpp"
#include "files/states.hpp"

namespace qv::files {

namespace {

using Kind = platform::WatchEvent::Kind;
using Change = platform::WatchEvent::Change;

// The folder a path lies in; none for a path without one ("/" or a bare name).
std::optional<std::string> parent_folder(std::string_view path) {
    // "/a/b/" has to give "/a", so trailing slashes go first; the size test keeps "/" itself from
    // becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/") return std::nullopt;
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    // "/a" has its only slash at 0, which leaves an empty parent: that is the root.
    return std::string(parent.empty() ? "/" : parent);
}

// Access and changes inside a file leave the folder's list of names as it was. Any and Other do
// not rule out a change of names, so they count as one.
bool reports_folder_change(const platform::WatchEvent& event) {
    switch (event.kind) {
        case Kind::Any:
        case Kind::Create:
        case Kind::Remove:
        case Kind::Other:
            return true;
        case Kind::Modify:
            return event.change == Change::Name;
        case Kind::Access:
            return false;
    }
    return false;
}

// The folders as the page holds paths: carried.
std::string folders_json(const std::vector<std::string>& folders) {
    json::Writer w;
    w.begin_array();
    for (const std::string& folder : folders)
        w.string(name_text(folder));
    w.end_array();
    return w.take();
}

void log_watch_error(const std::string& text) {
    log::line("fs_watch", "watch error: {}", text);
}

}  // namespace

void WatchChannel::push(platform::WatchMessage message) {
    {
        // The lock ends before the notify, so a woken reader does not run straight into a held
        // mutex.
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
    }
    ready_.notify_one();
}

void WatchChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

WatchChannel::Outcome WatchChannel::next(platform::WatchMessage& out,
                                         std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    // Checked under the lock before and after each sleep, so a message pushed before the wait
    // began is not missed and a spurious wake-up returns nothing.
    const auto arrived = [this] { return !queue_.empty() || closed_; };
    if (deadline) {
        if (!ready_.wait_until(lock, *deadline, arrived)) return Outcome::TimedOut;
    } else {
        ready_.wait(lock, arrived);
    }
    // The wait ended without a timeout, so an empty queue here means closed. Testing the queue and
    // not `closed_` is what lets queued messages out first.
    if (queue_.empty()) return Outcome::Closed;
    out = std::move(queue_.front());
    queue_.pop_front();
    return Outcome::Message;
}

FolderWatch::~FolderWatch() {
    watcher.reset();  // its thread ends: nothing more is sent
    // The thread still reads what is queued, so one last report can follow the end of the watch.
    if (channel) channel->close();
}

// Creating "/a/x" and removing "/a/y" in one burst gives "/a" once; a rename event with the paths
// "/a/x" and "/b/x" gives "/a" and "/b".
std::vector<std::string> changed_folders(const std::vector<platform::WatchEvent>& burst) {
    std::vector<std::string> folders;
    for (const platform::WatchEvent& event : burst) {
        if (!reports_folder_change(event)) continue;
        for (const std::string& path : event.paths) {
            // After lost events the folder itself is what changed (with anything below it).
            std::optional<std::string> folder = event.rescan ? std::optional(path) : parent_folder(path);
            if (!folder) continue;
            if (std::find(folders.begin(), folders.end(), *folder) == folders.end())
                folders.push_back(std::move(*folder));
        }
    }
    return folders;
}

void watch_thread(std::shared_ptr<WatchChannel> channel, WatchReports reports, std::chrono::milliseconds quiet) {
    for (;;) {
        platform::WatchMessage message;
        if (channel->next(message, std::nullopt) == WatchChannel::Outcome::Closed) return;
        if (const auto* error = std::get_if<std::string>(&message)) {
            log_watch_error(*error);
            continue;
        }
        // A burst lasts as long as its events come less than `quiet` apart.
        std::vector<platform::WatchEvent> burst{std::get<platform::WatchEvent>(std::move(message))};
        bool closed = false;
        for (;;) {
            // The deadline is set anew for every message, errors included: with 200 ms of quiet,
            // events at 0, 150 and 300 ms form one burst that ends at about 500 ms.
            const auto outcome = channel->next(message, std::chrono::steady_clock::now() + quiet);
            if (outcome == WatchChannel::Outcome::TimedOut) break;
            if (outcome == WatchChannel::Outcome::Closed) {
                // Remembered instead of returning here, so that the burst gathered so far is still
                // reported.
                closed = true;
                break;
            }
            if (const auto* error = std::get_if<std::string>(&message))
                log_watch_error(*error);
            else
                burst.push_back(std::get<platform::WatchEvent>(std::move(message)));
        }
        const std::vector<std::string> folders = changed_folders(burst);
        if (!folders.empty()) {
            // The index first, so that a search made in answer to the event already sees the change.
            if (reports.search) {
                update_index_for_changes(*reports.search, folders);
                // Lost events may have concerned anything under the path, so updating the listed
                // folders alone is not enough for a rescan.
                for (const platform::WatchEvent& event : burst) {
                    if (!event.rescan) continue;
                    for (const std::string& path : event.paths)
                        update_index_below(*reports.search, path);
                }
            }
            const Status sent = reports.emit(kFoldersChangedEvent, folders_json(folders));
            if (!sent) {
                log::line("fs_watch", "emit failed: {}", sent.error());
                return;
            }
        }
        if (closed) return;
    }
}

Status watch_folder(WatchState& state, WatchReports reports, const std::string& path) {
    std::lock_guard lock(state.mutex);
    if (state.watch && state.watch->path == path) return {};
    // The old watch goes before the new one is tried, which is why a failure below leaves none.
    state.watch.reset();
    auto channel = std::make_shared<WatchChannel>();
    auto watcher = platform::FolderWatcher::create([channel](platform::WatchMessage m) { channel->push(std::move(m)); },
                                                   state.watcher_options);
    if (!watcher) return fail(watcher.error());
    if (Status watching = (*watcher)->watch(path); !watching) return fail(watching.error());
    // Started only once watching has succeeded, so a failed call leaves no thread behind; events
    // that come earlier wait in the channel. The thread gets its own channel share, reports and
    // quiet period and no reference to `state`, so it can run on detached.
    std::thread(watch_thread, channel, std::move(reports), state.quiet).detach();
    state.watch = std::make_unique<FolderWatch>();
    state.watch->channel = std::move(channel);
    state.watch->watcher = std::move(*watcher);
    state.watch->path = path;
    return {};
}

void unwatch_folder(WatchState& state) {
    std::lock_guard lock(state.mutex);
    state.watch.reset();
}

}  // namespace qv::files
