// The folder watch over a generated tree of 100,000 folders, each figure against a baseline measured in
// the same run:
//   - `watch_folder`'s reply time, against its reply time on an empty folder (the window never waits
//     for the tree);
//   - the time until every folder is watched, against `find -type d` over the same tree.
// The tree is made once (QV_BENCH_WATCH_TREE, default /tmp/qv-bench-watch-tree) and reused. The tree is
// covered when the watcher's watch call has succeeded for every folder: the bench hands the watcher a
// counting call through its test seam and is woken by the last one, so it adds no work while the
// watcher runs. Once covered (outside the timing) the kernel's own list of the descriptor's watches in
// /proc/self/fdinfo confirms the count.
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "files/folder_watch.hpp"
#include "files/states.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"

using qv::bench::median;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 100'000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void make_tree(const fs::path& root) {
    if (fs::exists(root / ".complete")) return;
    std::printf("generating %s ...\n", root.c_str());
    fs::remove_all(root);
    fs::create_directories(root);
    std::mt19937 rng(5);
    std::vector<fs::path> folders{root};
    while (static_cast<int>(folders.size()) <= kFolders) {
        const std::size_t low = folders.size() > 64 ? folders.size() / 64 : 0;
        fs::path folder = folders[low + rng() % (folders.size() - low)] / ("dir" + std::to_string(folders.size()));
        fs::create_directory(folder);
        folders.push_back(std::move(folder));
    }
    std::ofstream(root / ".complete");
}

// The number of watches this process holds on its inotify descriptors (reads a line per watch).
std::size_t watches_held() {
    std::size_t count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            count += line.starts_with("inotify wd:");
    }
    return count;
}

double time_find_dirs(const fs::path& root) {
    const auto start = Clock::now();
    const std::string command = "find '" + root.string() + "' -type d > /dev/null";
    if (std::system(command.c_str()) != 0) std::printf("find failed\n");
    return seconds_since(start);
}

// Counts the watcher's successful watch calls and wakes whoever waits for `target` of them.
class WatchCounter {
public:
    qv::platform::WatcherOptions options() {
        qv::platform::WatcherOptions seams;
        seams.add_watch = [this](int fd, const char* path, std::uint32_t mask) {
            const int wd = ::inotify_add_watch(fd, path, mask);
            if (wd >= 0 && added_.fetch_add(1) + 1 == target_) {
                std::lock_guard lock(mutex_);
                covered_.notify_all();
            }
            return wd;
        };
        return seams;
    }
    // Counts from zero up to `target` from now on.
    void expect(std::size_t target) {
        added_ = 0;
        target_ = target;
    }
    // Whether `target` watches were added within the limit.
    bool wait(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return covered_.wait_for(lock, limit, [this] { return added_.load() >= target_.load(); });
    }
    std::size_t added() const { return added_.load(); }

private:
    std::atomic<std::size_t> added_{0};
    std::atomic<std::size_t> target_{0};
    std::mutex mutex_;
    std::condition_variable covered_;
};

double time_reply(qv::files::WatchState& state, const std::string& path) {
    const auto start = Clock::now();
    const auto watched =
        qv::files::watch_folder(state, {[](std::string_view, std::string) -> qv::Status { return {}; }, nullptr}, path);
    const double took = seconds_since(start);
    if (!watched) std::printf("watch_folder failed: %s\n", watched.error().c_str());
    return took;
}

}  // namespace

int main() {
    const char* given = std::getenv("QV_BENCH_WATCH_TREE");
    const fs::path root = given ? given : "/tmp/qv-bench-watch-tree";
    make_tree(root);
    const fs::path empty = root.string() + "-empty";
    fs::create_directories(empty);
    time_find_dirs(root);  // warm the cache

    std::vector<double> reply_ratios, replies, cover_ratios, covers;
    for (int round = 0; round < 5; ++round) {
        WatchCounter counter;
        qv::files::WatchState state;
        state.watcher_options = counter.options();
        const double empty_reply = time_reply(state, empty.string());
        qv::files::unwatch_folder(state);

        const std::size_t all = static_cast<std::size_t>(kFolders) + 1;  // the root and every folder below it
        counter.expect(all);
        const auto start = Clock::now();
        const double reply = time_reply(state, root.string());
        if (!counter.wait(std::chrono::seconds(300))) {
            std::printf("only %zu of %zu folders watched after 300 s\n", counter.added(), all);
            return 1;
        }
        const double cover = seconds_since(start);
        if (const std::size_t held = watches_held(); held != all)
            std::printf("the kernel lists %zu watches, not %zu\n", held, all);
        qv::files::unwatch_folder(state);
        const double find = time_find_dirs(root);

        replies.push_back(reply * 1000);
        reply_ratios.push_back(reply / empty_reply);
        covers.push_back(cover);
        cover_ratios.push_back(cover / find);
        std::printf("  round %d: reply %.2f ms (empty folder %.2f ms), covered %.2f s, find -type d %.2f s\n",
                    round + 1, reply * 1000, empty_reply * 1000, cover, find);
    }
    std::printf("watch_folder reply on %d folders: median %.2f ms; over an empty folder: %.2fx (target <= 2) %s\n",
                kFolders, median(replies), median(reply_ratios), qv::bench::goal(median(reply_ratios) <= 2));
    std::printf("whole tree watched after median %.2f s; over find -type d: %.2fx (target <= 3) %s\n", median(covers),
                median(cover_ratios), qv::bench::goal(median(cover_ratios) <= 3));
    return qv::bench::goals_status();
}
