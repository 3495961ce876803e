// files/folder_watch.hpp — the watch on the explorer's folder: a burst of changes (events less than the
// quiet period apart) becomes one report of the folders whose contents changed; the file-name index is
// brought up to date with it, and then the page hears "fs://changed".
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/folder_watcher.hpp"
#include "platform/ipc.hpp"

namespace qv::files {

struct SearchState;
struct WatchState;

inline constexpr std::chrono::milliseconds kWatchQuietPeriod{200};
inline constexpr std::string_view kFoldersChangedEvent = "fs://changed";

// The watcher's messages on their way to the watch thread. Closing keeps what is queued: the reader
// gets it all, then hears that the channel is closed.
class WatchChannel {
public:
    void push(platform::WatchMessage message);
    void close();

    enum class Outcome { Message, TimedOut, Closed };
    // Waits for the next message, until `deadline` when one is given.
    Outcome next(platform::WatchMessage& out, std::optional<std::chrono::steady_clock::time_point> deadline);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<platform::WatchMessage> queue_;
    bool closed_ = false;
};

// One watched folder. Discarding it stops its watcher and closes its channel.
struct FolderWatch {
    std::shared_ptr<WatchChannel> channel;
    std::unique_ptr<platform::FolderWatcher> watcher;
    std::string path;  // exactly as `watch_folder` received it

    ~FolderWatch();
};

// Where a watch's reports go: the index to bring up to date, then the page.
struct WatchReports {
    platform::EmitFn emit;
    std::shared_ptr<SearchState> search;  // none: no index to update
};

// Watches `path` with everything below it. The same path, byte for byte, keeps the running watch;
// anything else replaces it. Fails with the watcher's own text (no watch remains then).
Status watch_folder(WatchState& state, WatchReports reports, const std::string& path);
// Stops the watch, if there is one.
void unwatch_folder(WatchState& state);

// The folders of a burst whose contents changed (bytes, as the watcher spelled them), in the order first
// met, each once: the parent folder of every path of a create, remove, rename or other event, and the
// path itself of an event after lost events (the index is then brought up to date below it). Changes of
// contents or attributes only are not reported. The page hears them carried (core/fs/path_text.hpp).
std::vector<std::string> changed_folders(const std::vector<platform::WatchEvent>& burst);

// The body of a watch's thread: gathers bursts until the channel closes or an emit fails.
void watch_thread(std::shared_ptr<WatchChannel> channel, WatchReports reports, std::chrono::milliseconds quiet);

}  // namespace qv::files
