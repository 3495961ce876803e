/*
 * Runs FolderWatcher on real temporary folders and checks the events and errors it reports into a
 * WatchRecord. The watcher works alongside the test, so the tests wait for messages, and
 * wait_covered first makes sure that a folder is watched before the change under test is made.
 * Where the timing matters, a ReadGate holds the watcher back or a replaced add_watch steps in at
 * the moment a watch is placed. What the kernel really watches is read from /proc and compared by
 * inode, which stays the same when a folder is renamed.
 */
#include "platform/folder_watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/fs/fs.hpp"

#include "support/watch_support.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using platform::FolderWatcher;
using platform::WatchEvent;
using K = WatchEvent::Kind;
using C = WatchEvent::Change;

// The tests declare the record, and whatever the options refer to, before the watcher, so the
// watcher is destroyed first and can't report into something already gone.
std::unique_ptr<FolderWatcher> start(WatchRecord& record, platform::WatcherOptions options = {}) {
    auto watcher = FolderWatcher::create(record.sink(), std::move(options));
    EXPECT_TRUE(watcher.has_value()) << watcher.error();
    return std::move(*watcher);
}

// Waits until `folder` (below the watched path) is watched: a probe file made in it is reported, spelled
// from `watched`.
void wait_covered(WatchRecord& record, const TempFolder& tree, const std::string& folder, std::string watched = "") {
    if (watched.empty()) watched = tree.root() + "/";
    // Each round makes a file with a new name, since one made before the watch existed would not
    // be created a second time. With 50 ms a round, it gives up after about five seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = folder + "/probe" + std::to_string(attempt);
        tree.file(probe);
        if (record.wait_event(K::Create, watched + probe, std::chrono::milliseconds(50))) return;
    }
    // FAIL returns from the function it stands in, which therefore has to return void.
    FAIL() << folder << " was never covered";
}

TEST(FolderWatcher, MapsTheSystemsEventsToKindsWithPathsSpelledFromTheWatchedPath) {
    TempFolder tree;
    tree.file("src/old.txt");
    tree.file("src/data.txt");
    WatchRecord record;
    auto watcher = start(record);
    // The doubled slash has to come back unchanged at the front of every reported path.
    const std::string watched = tree.root() + "//";  // spelled as received
    ASSERT_TRUE(watcher->watch(watched).has_value());
    wait_covered(record, tree, "src", watched);

    const std::string src = watched + "src/";
    tree.file("src/new.txt");
    ASSERT_TRUE(record.wait_event(K::Create, src + "new.txt"));
    fs::rename(tree.at("src/old.txt"), tree.at("src/renamed.txt"));
    // A rename is reported as a change of the name, not as a creation, so the new path arrives as
    // Modify.
    ASSERT_TRUE(record.wait_event(K::Modify, src + "renamed.txt"));
    std::ofstream(tree.at("src/data.txt"), std::ios::app) << "more";
    ASSERT_TRUE(record.wait_for([&](const platform::WatchMessage& m) {
        const auto* e = std::get_if<WatchEvent>(&m);
        return e && e->change == C::Data && e->paths == std::vector<std::string>{src + "data.txt"};
    }));
    // The mode change isn't waited for itself. The removal after it is, and as events come in
    // order, the metadata event is in the record by then.
    fs::permissions(tree.at("src/data.txt"), fs::perms::owner_read);
    fs::remove(tree.at("src/new.txt"));
    ASSERT_TRUE(record.wait_event(K::Remove, src + "new.txt"));

    // The renaming came as two name changes, the old name first; the mode change as metadata.
    const auto messages = record.messages();
    std::vector<WatchEvent> names, metadata;
    for (const auto& m : messages) {
        const auto* e = std::get_if<WatchEvent>(&m);
        // An error in the record would be a string instead of an event, so this also shows that
        // none was reported.
        ASSERT_NE(e, nullptr);
        if (e->kind == K::Modify && e->change == C::Name) names.push_back(*e);
        if (e->kind == K::Modify && e->change == C::Metadata) metadata.push_back(*e);
    }
    // Compared as a whole, so a further name change or one event holding both paths would fail.
    EXPECT_EQ(names, (std::vector<WatchEvent>{{K::Modify, C::Name, {src + "old.txt"}},
                                              {K::Modify, C::Name, {src + "renamed.txt"}}}));
    // Only looked for among the metadata events, as others may be there too.
    EXPECT_TRUE(std::find(metadata.begin(), metadata.end(), WatchEvent{K::Modify, C::Metadata, {src + "data.txt"}}) !=
                metadata.end());
}

// A watch reports nothing that happened before it was placed, so the contents of a new folder have
// to be found by walking it and announced as creations.
TEST(FolderWatcher, AnnouncesWhatANewFolderAlreadyHolds) {
    TempFolder tree;
    WatchRecord record;
    ReadGate gate;
    auto watcher = start(record, gate.options());
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    gate.hold([&] { tree.file("probe"); });
    // Made while the watcher waits, so before any watch on them exists.
    tree.file("fresh/a.txt");
    tree.file("fresh/deeper/b.txt");
    TempFolder outside;
    outside.file("moved/c.txt");
    // The folder arrives by a single rename, so the system has no event for the file inside it.
    // The creation of moved/c.txt can only come from the walk, while the folder itself is reported
    // as Modify.
    fs::rename(outside.at("moved"), tree.at("moved"));
    gate.set(false);
    for (const char* path : {"fresh", "fresh/a.txt", "fresh/deeper", "fresh/deeper/b.txt", "moved/c.txt"})
        EXPECT_TRUE(record.wait_event(K::Create, tree.at(path))) << path;
    EXPECT_TRUE(record.wait_event(K::Modify, tree.at("moved")));
    // Their watches are in place.
    tree.file("fresh/deeper/later.txt");
    // A file made after the walk is reported only if the walk also left a watch on its folder.
    tree.file("moved/later.txt");
    EXPECT_TRUE(record.wait_event(K::Create, tree.at("fresh/deeper/later.txt")));
    EXPECT_TRUE(record.wait_event(K::Create, tree.at("moved/later.txt")));
}

// A watch follows the inode, not the path. After a move within the tree the watcher has to spell
// paths by the new name, and after a move out it has to drop the watches, or it would go on
// reporting a folder that is no longer its concern.
TEST(FolderWatcher, FoldersMovedWithinTheTreeGoOnAndFoldersMovedOutStop) {
    TempFolder tree, outside;
    tree.folder("a/inner");
    tree.folder("gone/inner");
    WatchRecord record;
    auto watcher = start(record);
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    wait_covered(record, tree, "a/inner");
    // Without this, the missing event for y.txt at the end would prove nothing, as the folder
    // might never have been watched.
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
    // Gives a stray event for y.txt time to arrive before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(record.seen(tree.at("gone/inner/y.txt")));
}

// The inodes that this process's inotify descriptors watch, as the kernel lists them.
std::set<ino_t> watched_inodes() {
    std::set<ino_t> inodes;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor may be closed between the listing and this call. The error then leaves an
        // empty path, which is skipped like any other that isn't inotify.
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            // The kernel writes one line per watch with the inode in hexadecimal: for " ino:1f"
            // the number starts five characters on, and "1f" read in base 16 is 31.
            const std::size_t at = line.find(" ino:");
            if (line.starts_with("inotify wd:") && at != std::string::npos)
                inodes.insert(static_cast<ino_t>(std::stoull(line.substr(at + 5), nullptr, 16)));
        }
    }
    return inodes;
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    // With lstat a link gives its own inode and not that of its target, so a swapped-in link can't
    // pass for the folder.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// Once the kernel's queue is full, further events are dropped, so the watcher can't know what it
// missed. It reports the error, then asks for a rescan of the root, and has to bring its own
// watches up to date by walking the tree.
TEST(FolderWatcher, AnOverflowedQueueIsFollowedByAWalkAndARescanOfTheRoot) {
    TempFolder tree, outside;
    tree.folder("many");
    tree.folder("away/inner");
    WatchRecord record;
    ReadGate gate;
    auto watcher = start(record, gate.options());
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    wait_covered(record, tree, "many");
    wait_covered(record, tree, "away/inner");
    gate.hold([&] { tree.file("hold"); });
    // Enough files to fill the queue while the gate keeps the watcher from emptying it. The
    // changes after this loop are therefore the ones that get lost.
    for (int i = 0, files = files_past_the_queue(); i < files; ++i)
        tree.file("many/f" + std::to_string(i));
    // Lost with the overflow: a folder made, and a folder moved out of the tree.
    tree.file("made/deeper/x.txt");
    fs::rename(tree.at("away"), outside.at("away"));
    gate.set(false);
    // Some 16,000 events come first; the limit only bounds a failure.
    EXPECT_TRUE(record.wait_error(std::string(platform::kQueueOverflowText), std::chrono::seconds(60)));
    ASSERT_TRUE(record.wait_for([&](const platform::WatchMessage& m) {
        const auto* e = std::get_if<WatchEvent>(&m);
        // The rescan names the watched root alone and no kind of change, since the lost events
        // can't be told.
        return e && e->rescan && *e == WatchEvent{K::Other, C::Any, {tree.root()}, true};
    }));
    // The walk after the overflow watched the new folder, and let go of the one moved out.
    wait_covered(record, tree, "made/deeper");
    const std::set<ino_t> watched = watched_inodes();
    EXPECT_TRUE(watched.contains(inode_of(tree.at("made/deeper"))));
    EXPECT_FALSE(watched.contains(inode_of(outside.at("away"))));
    EXPECT_FALSE(watched.contains(inode_of(outside.at("away/inner"))));
}

TEST(FolderWatcher, AWatchLandsOnlyOnTheFolderTheWalkReached) {
    TempFolder tree, outside;
    tree.folder("x/sub");
    outside.folder("sub/deeper");
    WatchRecord record;
    // Just before "x/sub" is watched by its path, "x" becomes a link to a folder outside that has a "sub".
    platform::WatcherOptions options;
    std::atomic<bool> swapped{false};
    // The watcher calls this in place of the system's function. When it is about to watch "x/sub",
    // "x" is renamed and a link put in its place, so the same path now leads to "sub" in the
    // outside folder and the real call below would land there.
    options.add_watch = [&](int fd, const char* path, std::uint32_t mask) {
        // The flag limits the swap to one time; a second rename of "x" would move the link.
        if (std::string_view(path).ends_with("/x/sub") && !swapped.load()) {
            fs::rename(tree.at("x"), tree.at("x.old"));
            fs::create_directory_symlink(outside.root(), tree.at("x"));
            swapped = true;
            swapped.notify_all();
        }
        return ::inotify_add_watch(fd, path, mask);
    };
    auto watcher = start(record, options);
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    // Blocks while the flag is still false and returns at once if the swap has already happened.
    swapped.wait(false);
    wait_covered(record, tree, "x.old/sub");  // the folder the walk held, under its new name
    const std::set<ino_t> watched = watched_inodes();
    EXPECT_TRUE(watched.contains(inode_of(tree.at("x.old/sub"))));
    EXPECT_FALSE(watched.contains(inode_of(outside.at("sub"))));
    EXPECT_FALSE(watched.contains(inode_of(outside.at("sub/deeper"))));
    EXPECT_FALSE(watched.contains(inode_of(outside.root())));
}

TEST(FolderWatcher, ADeletedFolderLosesItsWatchesAlsoWhileSomethingHoldsItOpen) {
    TempFolder tree;
    tree.folder("gone/inner");
    WatchRecord record;
    auto watcher = start(record);
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    wait_covered(record, tree, "gone/inner");
    // Taken before the removal, because afterwards the paths lead nowhere.
    const ino_t gone = inode_of(tree.at("gone")), inner = inode_of(tree.at("gone/inner"));
    // Held open, the deleted folders live on, and the system keeps their watches until told otherwise.
    const fsio::UniqueFd held_gone(::open(tree.at("gone").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const fsio::UniqueFd held_inner(::open(tree.at("gone/inner").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fs::remove_all(tree.at("gone"));
    ASSERT_TRUE(record.wait_event(K::Remove, tree.at("gone")));
    tree.file("after.txt");  // handled after the removal
    ASSERT_TRUE(record.wait_event(K::Create, tree.at("after.txt")));
    const std::set<ino_t> watched = watched_inodes();
    EXPECT_FALSE(watched.contains(gone));
    EXPECT_FALSE(watched.contains(inner));
    // Shows that the watcher is still at work, so the two missing inodes aren't just the result of
    // an empty set.
    EXPECT_TRUE(watched.contains(inode_of(tree.root())));
}

// The watched folder lies inside the temporary one, so it can be deleted while the temporary
// folder stays.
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
    // Written straight after watch returns and without a probe, so the file's own watch has to be
    // in place by then.
    std::ofstream(tree.at("single.txt"), std::ios::app) << "more";
    EXPECT_TRUE(record.wait_event(K::Modify, tree.at("single.txt")));
}

// A refusal at the watched path itself is the result of watch. One further down is reported as a
// message, and the rest of the tree stays watched.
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
        // The watcher is a temporary and ends with this statement; the result outlives it.
        const auto watched = start(record)->watch(c.path);
        ASSERT_FALSE(watched.has_value());
        EXPECT_EQ(watched.error(), c.text);
    }

    // The system's watch limit, met at the root and below it.
    const auto refuse = [](std::string_view refused) {
        platform::WatcherOptions o;
        // The text is copied into the lambda, which is called long after the view passed in may
        // have ended.
        o.add_watch = [refused = std::string(refused)](int fd, const char* path, std::uint32_t mask) {
            if (std::string_view(path).find(refused) != std::string_view::npos) {
                // The system's call reports a reached limit in just this way, -1 with ENOSPC,
                // which is the 28 in the expected text.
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
    // The text matches both "refused" and "refused2", so at least two folders are turned down.
    auto watcher = start(below, refuse("refused"));
    ASSERT_TRUE(watcher->watch(tree.root()).has_value());
    EXPECT_TRUE(below.wait_error("inotify watch limit reached (os error 28)"));
    wait_covered(below, tree, "ok/deep");  // the rest of the tree is watched
    const auto errors = below.messages();
    // However many folders are refused, the limit is reported once.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const auto& m) { return std::holds_alternative<std::string>(m); }),
              1);
}

}  // namespace
}  // namespace qv::test
