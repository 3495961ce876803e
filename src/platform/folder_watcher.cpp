#include "platform/folder_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"

namespace qv::platform {

namespace {

constexpr std::uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                      IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;
// A watched file has no children and is no folder.
constexpr std::uint32_t kFileMask = kFolderMask & ~IN_ONLYDIR;
// How long a folder moved away at the end of a read waits for its other half before it counts as moved out
// of the tree.
constexpr int kMovePairMs = 20;

std::string watch_error_text(int error_number) {
    return error_number == ENOSPC ? std::string(kWatchLimitText) : os_error_text(error_number);
}

// `base` joined with a relative text, without doubling a separator `base` already ends with.
std::string join(const std::string& base, std::string_view rel) {
    if (rel.empty()) return base;
    std::string out = base;
    if (out.empty() || out.back() != '/') out += '/';
    out.append(rel);
    return out;
}

std::string child_of(const std::string& rel, std::string_view name) {
    return rel.empty() ? std::string(name) : rel + "/" + std::string(name);
}

bool is_at_or_below(std::string_view rel, std::string_view folder) {
    return rel == folder || (rel.size() > folder.size() && rel.starts_with(folder) && rel[folder.size()] == '/');
}

WatchEvent event(WatchEvent::Kind kind, std::string path, WatchEvent::Change change = WatchEvent::Change::Any) {
    return WatchEvent{kind, change, {std::move(path)}};
}

}  // namespace

struct FolderWatcher::Impl {
    fsio::UniqueFd inotify;
    fsio::UniqueFd wake;  // an eventfd: written to stop the thread, or to hand it the root's subtree
    WatchSink sink;
    WatcherOptions options;
    std::atomic<bool> stopping{false};
    std::thread thread;

    std::mutex mutex;  // guards what follows: the root is set on the caller's thread
    std::string root;  // as received
    int root_wd = -1;
    bool subtree_wanted = false;
    std::unordered_map<int, std::string> folders;  // watch descriptor -> folder relative to the root

    // Folders moved away in the last read, by cookie, waiting for the other half of the move.
    std::unordered_map<std::uint32_t, std::string> moved_away;

    int add_watch(const std::string& path, std::uint32_t mask) {
        return options.add_watch ? options.add_watch(inotify.get(), path.c_str(), mask)
                                 : ::inotify_add_watch(inotify.get(), path.c_str(), mask);
    }

    std::string spelled(std::string_view rel) const { return join(root, rel); }

    // Watches `rel` and every folder below it, breadth-first. With `announce`, what is already inside
    // is reported as created: it may have been made before the watch was in place. One error message
    // for the walk, whatever number of folders could not be watched.
    void watch_tree(const std::string& rel, bool watch_top, bool announce) {
        std::optional<std::string> error;
        std::deque<std::string> queue{rel};
        bool top = true;
        while (!queue.empty() && !stopping.load()) {
            const std::string folder = std::move(queue.front());
            queue.pop_front();
            const std::string path = spelled(folder);
            if (!top || watch_top) {
                const int wd = add_watch(path, kFolderMask);
                if (wd < 0) {
                    if (!error) error = watch_error_text(errno);
                    top = false;
                    continue;
                }
                folders[wd] = folder;
            }
            top = false;
            DIR* listing = ::opendir(path.c_str());
            if (listing == nullptr) continue;
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                bool is_dir = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    is_dir = ::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISDIR(st.st_mode);
                }
                const std::string child = child_of(folder, name);
                if (announce) sink(event(WatchEvent::Kind::Create, spelled(child)));
                if (is_dir) queue.push_back(child);
            }
            ::closedir(listing);
        }
        if (error) sink(*error);
    }

    void rename_folders(const std::string& from, const std::string& to) {
        for (auto& [wd, rel] : folders)
            if (is_at_or_below(rel, from)) rel = to + rel.substr(from.size());
    }

    void forget_folders(const std::string& rel) {
        for (auto it = folders.begin(); it != folders.end();) {
            if (is_at_or_below(it->second, rel)) {
                ::inotify_rm_watch(inotify.get(), it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void handle(const inotify_event& e) {
        using K = WatchEvent::Kind;
        using C = WatchEvent::Change;
        if (e.mask & IN_Q_OVERFLOW) {
            sink(std::string(kQueueOverflowText));
            sink(event(K::Other, root));
            return;
        }
        const auto found = folders.find(e.wd);
        if (found == folders.end()) return;  // a watch already given up
        if (e.mask & IN_IGNORED) {
            folders.erase(found);
            return;
        }
        const std::string folder = found->second;
        const std::string_view name = e.len > 0 ? std::string_view(e.name) : std::string_view();
        const std::string rel = name.empty() ? folder : child_of(folder, name);
        const bool is_dir = (e.mask & IN_ISDIR) != 0;
        if (e.mask & IN_CREATE) {
            sink(event(K::Create, spelled(rel)));
            if (is_dir) watch_tree(rel, true, true);
        } else if (e.mask & IN_DELETE) {
            sink(event(K::Remove, spelled(rel)));
        } else if (e.mask & IN_MOVED_FROM) {
            sink(event(K::Modify, spelled(rel), C::Name));
            if (is_dir) moved_away[e.cookie] = rel;
        } else if (e.mask & IN_MOVED_TO) {
            sink(event(K::Modify, spelled(rel), C::Name));
            if (!is_dir) return;
            const auto away = moved_away.find(e.cookie);
            if (away != moved_away.end()) {
                rename_folders(away->second, rel);  // its watches moved with it
                moved_away.erase(away);
            } else {
                watch_tree(rel, true, true);  // moved in from outside
            }
        } else if (e.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
            sink(event(K::Modify, spelled(rel), C::Data));
        } else if (e.mask & IN_ATTRIB) {
            sink(event(K::Modify, spelled(rel), C::Metadata));
        } else if ((e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && e.wd == root_wd) {
            sink(event(K::Remove, root));
        }
    }

    // Folders moved away whose other half never came went out of the tree.
    void settle_moves() {
        for (const auto& [cookie, rel] : moved_away)
            forget_folders(rel);
        moved_away.clear();
    }

    void read_events() {
        if (options.before_read) options.before_read();
        alignas(inotify_event) char buffer[64 * 1024];
        const ssize_t got = ::read(inotify.get(), buffer, sizeof buffer);
        if (got <= 0) return;
        std::lock_guard lock(mutex);
        std::optional<std::uint32_t> last_move_away;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            handle(*e);
            last_move_away.reset();
            if ((e->mask & IN_MOVED_FROM) && (e->mask & IN_ISDIR)) last_move_away = e->cookie;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
        // The two halves of a move are queued one right after the other: a folder moved away and followed
        // by anything else went out of the tree. Only one that ends the read may still see its other half.
        for (auto it = moved_away.begin(); it != moved_away.end();) {
            if (it->first == last_move_away) {
                ++it;
                continue;
            }
            forget_folders(it->second);
            it = moved_away.erase(it);
        }
    }

    void run() {
        pollfd fds[2] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        while (!stopping.load()) {
            // With a move out pending, wait only briefly for its other half.
            const int timeout = moved_away.empty() ? -1 : kMovePairMs;
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) return;
            if (stopping.load()) return;
            if (ready == 0) {
                std::lock_guard lock(mutex);
                settle_moves();
                continue;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                (void)!::read(wake.get(), &count, sizeof count);
                std::lock_guard lock(mutex);
                if (std::exchange(subtree_wanted, false)) watch_tree("", false, false);
            }
            if (fds[0].revents & POLLIN) read_events();
        }
    }
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::create(WatchSink sink, WatcherOptions options) {
    auto impl = std::make_unique<Impl>();
    impl->inotify = fsio::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!impl->inotify) return fail(os_error_text(errno));
    impl->wake = fsio::UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!impl->wake) return fail(os_error_text(errno));
    impl->sink = std::move(sink);
    impl->options = std::move(options);
    Impl* running = impl.get();
    impl->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(impl)));
}

FolderWatcher::~FolderWatcher() {
    impl_->stopping.store(true);
    const std::uint64_t one = 1;
    (void)!::write(impl_->wake.get(), &one, sizeof one);
    impl_->thread.join();
}

Status FolderWatcher::watch(const std::string& path) {
    // The root itself may be reached through a link; nothing below it is.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
    const bool is_dir = S_ISDIR(st.st_mode);
    if (!is_dir && !S_ISREG(st.st_mode)) return fail(path + " is neither a file nor a folder");
    std::lock_guard lock(impl_->mutex);
    impl_->root = path;
    const int wd = impl_->add_watch(path, (is_dir ? kFolderMask : kFileMask) & ~IN_DONT_FOLLOW);
    if (wd < 0) return fail(watch_error_text(errno));
    impl_->root_wd = wd;
    impl_->folders[wd] = "";
    if (is_dir) {
        // The thread adds the subtree's watches, so a large tree never holds up the caller.
        impl_->subtree_wanted = true;
        const std::uint64_t one = 1;
        (void)!::write(impl_->wake.get(), &one, sizeof one);
    }
    return {};
}

}  // namespace qv::platform
