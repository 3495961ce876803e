// platform/folder_watcher.hpp — a recursive folder watcher on inotify. One thread of its own polls the
// inotify descriptor (and an eventfd that stops it) and delivers events and errors to a sink. New folders
// get watches for their whole subtree, with create events for what is already inside them; folders
// moved within the tree keep their watches under the new name; folders moved out or deleted lose theirs.
// Folders are reached from the watched folder one name at a time without following a link, and each
// watch is checked to be on the very folder reached, so no watch lands outside the tree. When the
// system's queue overflows, the tree is walked again and the watched folder is reported as rescanned.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace qv::platform {

struct WatchEvent {
    enum class Kind { Any, Access, Create, Modify, Remove, Other };
    enum class Change { Any, Data, Metadata, Name, Other };  // what a Modify event changed

    Kind kind = Kind::Any;
    Change change = Change::Any;
    std::vector<std::string> paths;  // the watched path as received, joined with the names below it
    // Events were lost (the system's queue overflowed): anything at or below the paths may have changed.
    bool rescan = false;

    bool operator==(const WatchEvent&) const = default;
};

// An event, or the text of an error met while watching (the watch goes on).
using WatchMessage = std::variant<WatchEvent, std::string>;
// Takes the watcher's messages, on the watcher's thread.
using WatchSink = std::function<void(WatchMessage)>;

// Seams for tests; the defaults are the system's own.
struct WatcherOptions {
    // inotify_add_watch by path: the watch descriptor, or -1 with errno set. (The check that the watch is
    // on the folder the walk holds asks the system directly.)
    std::function<int(int fd, const char* path, std::uint32_t mask)> add_watch;
    // Runs on the watcher's thread before each read of the inotify descriptor.
    std::function<void()> before_read;
};

inline constexpr std::string_view kWatchLimitText = "inotify watch limit reached (os error 28)";
inline constexpr std::string_view kQueueOverflowText = "inotify event queue overflowed";

class FolderWatcher {
public:
    // A watcher delivering into `sink`; fails with the system's text when inotify is not available.
    static Result<std::unique_ptr<FolderWatcher>> create(WatchSink sink, WatcherOptions options = {});
    // Stops the thread; `sink` is released after its last call.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches `path` (a folder with everything below it, or one file). The path's own watch is in place
    // when this returns; the subtree's watches are added by the watcher's thread. A path that is neither
    // a file nor a folder fails.
    Status watch(const std::string& path);

    struct Impl;

private:
    explicit FolderWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
