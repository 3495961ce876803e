#include "platform/folder_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/fs/folder_chain.hpp"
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
    // The watched folder as it was when the watch began: every walk starts there. It is not held open,
    // since an open folder that is deleted tells its watch only once the last descriptor closes.
    bool root_is_folder = false;
    dev_t root_dev = 0;
    ino_t root_ino = 0;
    int root_wd = -1;
    bool subtree_wanted = false;
    std::unordered_map<int, std::string> folders;  // watch descriptor -> folder relative to the root
    std::map<std::string, int> watched;            // the same, by folder: a folder and all below it are one range

    // Folders moved away in the last read, by cookie, waiting for the other half of the move.
    std::unordered_map<std::uint32_t, std::string> moved_away;
    // During a walk after an overflow: the watches the walk confirmed.
    std::unordered_set<int>* confirmed = nullptr;

    int add_watch(const std::string& path, std::uint32_t mask) {
        return options.add_watch ? options.add_watch(inotify.get(), path.c_str(), mask)
                                 : ::inotify_add_watch(inotify.get(), path.c_str(), mask);
    }

    // Watches the folder open at `fd`, reached by the walk at `path`. The path may lead elsewhere by now
    // (a folder on the way swapped for a link): the system is asked again through the descriptor, and
    // when that is another watch, the path's own watch is dropped unless it is one of the tree's. The
    // watch descriptor, or -1 with errno set.
    int watch_held(const std::string& path, int fd, std::uint32_t mask) {
        const int by_path = add_watch(path, mask);
        if (by_path < 0) return -1;
        const std::string held = "/proc/self/fd/" + std::to_string(fd);
        int by_fd = ::inotify_add_watch(inotify.get(), held.c_str(), (mask & ~IN_DONT_FOLLOW) | IN_MASK_ADD);
        if (by_fd < 0) by_fd = same_folder(path, fd) ? by_path : -1;  // no /proc: compare what the path names now
        if (by_fd == by_path) return by_path;
        if (!folders.contains(by_path)) ::inotify_rm_watch(inotify.get(), by_path);
        if (by_fd < 0) errno = ESTALE;
        return by_fd;
    }

    static bool same_folder(const std::string& path, int fd) {
        struct stat at_path {};
        struct stat held {};
        return ::fstatat(AT_FDCWD, path.c_str(), &at_path, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
               at_path.st_dev == held.st_dev && at_path.st_ino == held.st_ino;
    }

    std::string spelled(std::string_view rel) const { return join(root, rel); }

    // The watched folder opened again; none when its path names another folder by now.
    fsio::UniqueFd open_root() const {
        fsio::UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_dev != root_dev || st.st_ino != root_ino) return {};
        return fd;
    }

    void keep(int wd, const std::string& rel) {
        const auto previous = folders.find(wd);
        if (previous != folders.end()) {
            if (previous->second == rel) return;
            const auto by_rel = watched.find(previous->second);
            if (by_rel != watched.end() && by_rel->second == wd) watched.erase(by_rel);
        }
        // Another watch under this name is on a folder no longer found there.
        const auto taken = watched.find(rel);
        if (taken != watched.end() && taken->second != wd && taken->second != root_wd) {
            ::inotify_rm_watch(inotify.get(), taken->second);
            folders.erase(taken->second);
        }
        folders[wd] = rel;
        watched[rel] = wd;
    }

    void drop(int wd) {
        const auto found = folders.find(wd);
        if (found == folders.end()) return;
        const auto by_rel = watched.find(found->second);
        if (by_rel != watched.end() && by_rel->second == wd) watched.erase(by_rel);
        folders.erase(found);
    }

    // The watched folders at or below `rel`, as (folder, watch) pairs.
    std::vector<std::pair<std::string, int>> at_or_below(const std::string& rel) const {
        std::vector<std::pair<std::string, int>> found;
        if (const auto self = watched.find(rel); self != watched.end()) found.emplace_back(*self);
        const std::string prefix = rel + "/";
        for (auto it = watched.lower_bound(prefix); it != watched.end() && it->first.starts_with(prefix); ++it)
            found.emplace_back(*it);
        return found;
    }

    // Watches `rel` and every folder below it, breadth-first. With `announce`, what is already inside
    // is reported as created: it may have been made before the watch was in place. One error message
    // for the walk, whatever number of folders could not be watched.
    void watch_tree(const std::string& rel, bool watch_top, bool announce) {
        fsio::UniqueFd top_fd = open_root();
        if (!top_fd) return;  // the watched folder is gone or replaced: its removal is reported
        fsio::FolderChain chain(std::move(top_fd));
        std::optional<std::string> error;
        std::deque<std::string> queue{rel};
        bool top = true;
        std::vector<std::string_view> names;
        while (!queue.empty() && !stopping.load()) {
            const std::string folder = std::move(queue.front());
            queue.pop_front();
            const bool watch_it = !top || watch_top;
            top = false;
            names = fsio::relative_names(folder);
            auto fd = chain.open(names);
            if (!fd) {
                // A link, or no folder any more, at that name: nothing there to watch.
                if (fd.error() != ELOOP && fd.error() != ENOTDIR && watch_it && !error)
                    error = watch_error_text(fd.error());
                continue;
            }
            if (watch_it) {
                const int wd = watch_held(spelled(folder), fd->get(), kFolderMask);
                if (wd < 0) {
                    if (!error) error = watch_error_text(errno);
                    continue;
                }
                keep(wd, folder);
                if (confirmed) confirmed->insert(wd);
            }
            fsio::each_entry_of_unread_folder(fd->get(), [&](std::string_view name, unsigned char type) {
                const std::string child = child_of(folder, name);
                if (announce) sink(event(WatchEvent::Kind::Create, spelled(child)));
                if (type == DT_DIR) queue.push_back(child);
            });
        }
        if (error) sink(*error);
    }

    void rename_folders(const std::string& from, const std::string& to) {
        for (const auto& [rel, wd] : at_or_below(from))
            keep(wd, to + rel.substr(from.size()));
    }

    void forget_folders(const std::string& rel) {
        for (const auto& [folder, wd] : at_or_below(rel)) {
            if (wd == root_wd) continue;
            ::inotify_rm_watch(inotify.get(), wd);
            drop(wd);
        }
    }

    // Events were lost: the tree is walked again, so folders made meanwhile get their watches and every
    // watch its folder's present name; watches the walk did not meet are on folders gone from the tree.
    void recover_from_overflow() {
        sink(std::string(kQueueOverflowText));
        moved_away.clear();
        std::unordered_set<int> met{root_wd};
        confirmed = &met;
        watch_tree("", false, false);
        confirmed = nullptr;
        std::vector<int> stale;
        for (const auto& [wd, rel] : folders)
            if (!met.contains(wd)) stale.push_back(wd);
        for (const int wd : stale) {
            ::inotify_rm_watch(inotify.get(), wd);
            drop(wd);
        }
        WatchEvent everything = event(WatchEvent::Kind::Other, root);
        everything.rescan = true;
        sink(std::move(everything));
    }

    void handle(const inotify_event& e) {
        using K = WatchEvent::Kind;
        using C = WatchEvent::Change;
        if (e.mask & IN_Q_OVERFLOW) {
            if (root_is_folder) {
                recover_from_overflow();
            } else {
                sink(std::string(kQueueOverflowText));
                sink(event(K::Other, root));  // one watched file: its folder may have changed
            }
            return;
        }
        const auto found = folders.find(e.wd);
        if (found == folders.end()) return;  // a watch already given up
        if (e.mask & IN_IGNORED) {
            drop(e.wd);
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
            // The folder's watches go now, also while something keeps the deleted folder open.
            if (is_dir) forget_folders(rel);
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
        } else if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (e.wd == root_wd) {
                sink(event(K::Remove, root));
            } else if (e.mask & IN_DELETE_SELF) {
                forget_folders(folder);
            }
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
    if (!is_dir) {
        const int wd = impl_->add_watch(path, kFileMask & ~IN_DONT_FOLLOW);
        if (wd < 0) return fail(watch_error_text(errno));
        impl_->root_wd = wd;
        impl_->keep(wd, "");
        return {};
    }
    // The watch is checked to be on the folder opened here, which the walks below it start from.
    fsio::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
    const int wd = impl_->watch_held(path, fd.get(), kFolderMask & ~IN_DONT_FOLLOW);
    if (wd < 0) return fail(watch_error_text(errno));
    impl_->root_is_folder = true;
    impl_->root_dev = st.st_dev;
    impl_->root_ino = st.st_ino;
    impl_->root_wd = wd;
    impl_->keep(wd, "");
    // The thread adds the subtree's watches, so a large tree never holds up the caller.
    impl_->subtree_wanted = true;
    const std::uint64_t one = 1;
    (void)!::write(impl_->wake.get(), &one, sizeof one);
    return {};
}

}  // namespace qv::platform
