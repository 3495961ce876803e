#include "platform/folder_watcher.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "support/watch_support.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using platform::FolderWatcher;
using platform::WatchEvent;
using K = WatchEvent::Kind;
using C = WatchEvent::Change;

std::unique_ptr<FolderWatcher> start(WatchRecord& record, platform::WatcherOptions options = {}) {
    auto watcher = FolderWatcher::create(record.sink(), std::move(options));
    EXPECT_TRUE(watcher.has_value()) << watcher.error();
    return std::move(*watcher);
}

// Waits until `folder` (below the watched path) is watched: a probe file made in it is reported, spelled
// from `watched`.
void wait_covered(WatchRecord& record, const TempFolder& tree, const std::string& folder, std::string watched = "") {
    if (watched.empty()) watched = tree.root() + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = folder + "/probe" + std::to_string(attempt);
        tree.file(probe);
        if (record.wait_event(K::Create, watched + probe, std::chrono::milliseconds(50))) return;
    }
    FAIL() << folder << " was never covered";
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
    // Waits until the thread is held at the gate.
    void wait_held() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return waiting; });
    }
};

TEST(FolderWatcher, MapsTheSystemsEventsToKindsWithPathsSpelledFromTheWatchedPath) {
    TempFolder tree;
    tree.file("src/old.txt");
    tree.file("src/data.txt");
    WatchRecord record;
    auto watcher = start(record);
    const std::string watched = tree.root() + "//";  // spelled as received
    ASSERT_TRUE(watcher->watch(watched).has_value());
    wait_covered(record, tree, "src", watched);

    const std::string src = watched + "src/";
    tree.file("src/new.txt");
    ASSERT_TRUE(record.wait_event(K::Create, src + "new.txt"));
    fs::rename(tree.at("src/old.txt"), tree.at("src/renamed.txt"));
    ASSERT_TRUE(record.wait_event(K::Modify, src + "renamed.txt"));
    std::ofstream(tree.at("src/data.txt"), std::ios::app) << "more";
    ASSERT_TRUE(record.wait_for([&](const auto& messages) {
        for (const auto& m : messages)
            if (const auto* e = std::get_if<WatchEvent>(&m);
                e && e->change == C::Data && e->paths == std::vector<std::string>{src + "data.txt"})
                return true;
        return false;
    }));
    fs::permissions(tree.at("src/data.txt"), fs::perms::owner_read);
    fs::remove(tree.at("src/new.txt"));
    ASSERT_TRUE(record.wait_event(K::Remove, src + "new.txt"));

    // The renaming came as two name changes, the old name first; the mode change as metadata.
    const auto messages = record.messages();
    std::vector<WatchEvent> names, metadata;
    for (const auto& m : messages) {
        const auto* e = std::get_if<WatchEvent>(&m);
        ASSERT_NE(e, nullptr);
        if (e->kind == K::Modify && e->change == C::Name) names.push_back(*e);
        if (e->kind == K::Modify && e->change == C::Metadata) metadata.push_back(*e);
    }
    EXPECT_EQ(names, (std::vector<WatchEvent>{{K::Modify, C::Name, {src + "old.txt"}},
                                              {K::Modify, C::Name, {src + "renamed.txt"}}}));
    EXPECT_TRUE(std::find(metadata.begin(), metadata.end(), WatchEvent{K::Modify, C::Metadata, {src + "data.txt"}}) !=
                metadata.end());
}

TEST(FolderWatcher, AnnouncesWhatANewFolderAlreadyHolds) {
    TempFolder tree;
    WatchRecord record;
    ReadGate gate;
    auto watcher = start(record, gate.options());
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    gate.set(true);
    tree.file("probe");
    gate.wait_held();
    // Made while the watcher waits, so before any watch on them exists.
    tree.file("fresh/a.txt");
    tree.file("fresh/deeper/b.txt");
    TempFolder outside;
    outside.file("moved/c.txt");
    fs::rename(outside.at("moved"), tree.at("moved"));
    gate.set(false);
    for (const char* path : {"fresh", "fresh/a.txt", "fresh/deeper", "fresh/deeper/b.txt", "moved/c.txt"})
        EXPECT_TRUE(record.wait_event(K::Create, tree.at(path))) << path;
    EXPECT_TRUE(record.wait_event(K::Modify, tree.at("moved")));
    // Their watches are in place.
    tree.file("fresh/deeper/later.txt");
    tree.file("moved/later.txt");
    EXPECT_TRUE(record.wait_event(K::Create, tree.at("fresh/deeper/later.txt")));
    EXPECT_TRUE(record.wait_event(K::Create, tree.at("moved/later.txt")));
}

TEST(FolderWatcher, FoldersMovedWithinTheTreeGoOnAndFoldersMovedOutStop) {
    TempFolder tree, outside;
    tree.folder("a/inner");
    tree.folder("gone/inner");
    WatchRecord record;
    auto watcher = start(record);
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    wait_covered(record, tree, "a/inner");
    wait_covered(record, tree, "gone/inner");

    fs::rename(tree.at("a"), tree.at("b"));
    ASSERT_TRUE(record.wait_event(K::Modify, tree.at("b")));
    tree.file("b/inner/x.txt");
    EXPECT_TRUE(record.wait_event(K::Create, tree.at("b/inner/x.txt")));

    fs::rename(tree.at("gone"), outside.at("gone"));
    ASSERT_TRUE(record.wait_event(K::Modify, tree.at("gone")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the move settles as one out of the tree
    outside.file("gone/inner/y.txt");
    tree.file("after.txt");  // a later change comes through; the one moved out never does
    ASSERT_TRUE(record.wait_event(K::Create, tree.at("after.txt")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(record.seen(tree.at("gone/inner/y.txt")));
}

TEST(FolderWatcher, AnOverflowedQueueSaysSoAndReportsTheRoot) {
    TempFolder tree;
    tree.folder("many");
    WatchRecord record;
    ReadGate gate;
    auto watcher = start(record, gate.options());
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    wait_covered(record, tree, "many");
    gate.set(true);
    tree.file("hold");
    gate.wait_held();
    for (int i = 0; i < 20000; ++i)
        tree.file("many/f" + std::to_string(i));
    gate.set(false);
    EXPECT_TRUE(record.wait_error(std::string(platform::kQueueOverflowText)));
    EXPECT_TRUE(record.wait_event(K::Other, tree.root()));
}

TEST(FolderWatcher, TheWatchedFolderDeletedIsARemovalOfIt) {
    TempFolder tree;
    const std::string root = tree.at("watched");
    tree.folder("watched/sub");
    WatchRecord record;
    auto watcher = start(record);
    ASSERT_TRUE(watcher->watch(root).has_value());
    wait_covered(record, tree, "watched/sub");
    fs::remove_all(root);
    EXPECT_TRUE(record.wait_event(K::Remove, root));
}

TEST(FolderWatcher, WatchesOneFile) {
    TempFolder tree;
    tree.file("single.txt");
    WatchRecord record;
    auto watcher = start(record);
    ASSERT_TRUE(watcher->watch(tree.at("single.txt")).has_value());
    std::ofstream(tree.at("single.txt"), std::ios::app) << "more";
    EXPECT_TRUE(record.wait_event(K::Modify, tree.at("single.txt")));
}

TEST(FolderWatcher, RefusalsGiveTheirTexts) {
    TempFolder tree;
    ASSERT_EQ(::mkfifo(tree.at("pipe").c_str(), 0600), 0);
    tree.folder("ok/deep");
    tree.folder("refused/deep");
    tree.folder("refused2");
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {tree.at("missing"), "No such file or directory (os error 2)"},
        {tree.at("pipe"), tree.at("pipe") + " is neither a file nor a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WatchRecord record;
        const auto watched = start(record)->watch(c.path);
        ASSERT_FALSE(watched.has_value());
        EXPECT_EQ(watched.error(), c.text);
    }

    // The system's watch limit, met at the root and below it.
    const auto refuse = [](std::string_view refused) {
        platform::WatcherOptions o;
        o.add_watch = [refused = std::string(refused)](int fd, const char* path, std::uint32_t mask) {
            if (std::string_view(path).find(refused) != std::string_view::npos) {
                errno = ENOSPC;
                return -1;
            }
            return ::inotify_add_watch(fd, path, mask);
        };
        return o;
    };
    WatchRecord at_root;
    const auto refused = start(at_root, refuse(tree.root()))->watch(tree.root());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "inotify watch limit reached (os error 28)");

    WatchRecord below;
    auto watcher = start(below, refuse("refused"));
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    EXPECT_TRUE(below.wait_error("inotify watch limit reached (os error 28)"));
    wait_covered(below, tree, "ok/deep");  // the rest of the tree is watched
    const auto errors = below.messages();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const auto& m) { return std::holds_alternative<std::string>(m); }),
              1);
}

}  // namespace
}  // namespace qv::test
