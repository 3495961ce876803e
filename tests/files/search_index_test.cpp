/*
 * Checks the file search's index from the path rules, through the list that stores items as names
 * in folders, to the walk that fills that list. The list tests add items with index_entry and read
 * whole paths back, while the builder tests make a search state, run build_index on it and then
 * look at state->index. Some builder tests put a reader of their own into state->read_folder
 * first, either to invent a tree or to act at a chosen moment of the walk. The builder shares the
 * index with the test's thread, so the tests read it under state->mutex.
 */
#include "files/search_index.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <string>
#include <vector>

#include "files/search_support.hpp"

namespace qv::test {
namespace {

using files::EntryList;
using files::FolderChild;

// Two forms are derived from one text: the separators form collapses and trims "/" but keeps
// letter case, and the search form is lower-cased as well. So "/Work/Proj//" gives "/Work/Proj"
// and "/work/proj".
TEST(SearchPaths, NormaliseAndRelativeFollowTheLinuxRules) {
    struct Case {
        std::string_view text, separators, search;
    };
    const Case cases[] = {
        {"/Work/Proj//", "/Work/Proj", "/work/proj"},
        {"/", "", ""},  // the file system's root: relative paths under it carry no leading "/"
        {"///", "", ""},
        {"/w//a///b", "/w/a/b", "/w/a/b"},
        {"/W/a\\B", "/W/a\\B", "/w/a\\b"},        // "\" is a legal character in a name
        {"/ΟΔΟΣ/ΣΑΣ", "/ΟΔΟΣ/ΣΑΣ", "/οδος/σας"},  // capital sigma ending a word: final sigma
        {"/ΣΑΣ.txt", "/ΣΑΣ.txt", "/σασ.txt"},     // a letter after the dot: the word goes on
        {"/İ", "/İ", "/i̇"},                       // full mapping, root locale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(files::normalise_separators(c.text), c.separators);
        EXPECT_EQ(files::normalise_search_path(c.text), c.search);
    }

    // An absent `rel` means the path does not lie under the root, while an empty one means it is
    // the root itself, so the two must stay distinct.
    struct Rel {
        std::string_view root, path;
        std::optional<std::string_view> rel;
    };
    // A shared prefix is not enough, as the match has to end at a "/" or at the end of the path:
    // "/w" covers "/w/a/b" but not "/wx". The empty root covers "/home/x" and leaves "home/x".
    const Rel rels[] = {
        {"/w", "/w", ""},
        {"/w", "/w/a/b", "a/b"},
        {"/w", "/wx", std::nullopt},
        {"/w/a", "/w", std::nullopt},
        {"", "/home/x", "home/x"},
        {"", "", ""},
        {"/W", "/w/a", std::nullopt},  // letter case counts: these are different folders
    };
    for (const auto& r : rels) {
        SCOPED_TRACE(std::string(r.root) + " " + std::string(r.path));
        EXPECT_EQ(files::relative_search_path(r.root, r.path), r.rel);
    }
}

// `lower_stored` is about the item's own name: it is true only when lower-casing changes that
// name. "Src/a" therefore has it false, although its folder's name does change. Depth counts the
// folders above an item, so "src/lib/main.rs" has 2.
TEST(SearchEntries, AreNamesInFoldersThatMakeTheWholePathsAgain) {
    struct Case {
        std::string_view dir, name;
        bool is_dir;
        std::string_view path, lower, lower_name;
        std::uint16_t depth;
        bool lower_stored;
    };
    const Case cases[] = {
        {"", "Main.rs", false, "Main.rs", "main.rs", "main.rs", 0, true},
        {"src/lib", "main.rs", false, "src/lib/main.rs", "src/lib/main.rs", "main.rs", 2, false},
        {"Src", "a", true, "Src/a", "src/a", "a", 1, false},  // "Src" and "src" are two folders
        {"src/İ", "ΧΑΟΣ", true, "src/İ/ΧΑΟΣ", "src/i̇/χαος", "χαος", 2, true},
        {"a", "ΣΑΣ.rs", false, "a/ΣΑΣ.rs", "a/σασ.rs", "σασ.rs", 1, true},
        {"src/lib", "日本語", false, "src/lib/日本語", "src/lib/日本語", "日本語", 2, false},  // no case: stored once
    };
    // All cases go into one list, so entry i must be case i and folders named by several cases are
    // shared: "src/lib" is used twice and counted once.
    EntryList list;
    for (const auto& c : cases)
        files::index_entry(list, c.dir, c.name, c.is_dir);
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.path);
        const files::IndexEntry& e = list[i];
        EXPECT_EQ(list.path(i), c.path);
        EXPECT_EQ(list.lower(i), c.lower);
        EXPECT_EQ(list.lower(i), files::normalise_search_path(c.path));  // per-name lowering is whole-path lowering
        EXPECT_EQ(list.name(e), c.name);
        EXPECT_EQ(list.lower_name(e), c.lower_name);
        EXPECT_EQ(list.depth(e), c.depth);
        EXPECT_EQ(e.is_dir, c.is_dir);
        EXPECT_EQ(e.lower_stored, c.lower_stored);
    }
    // One folder per path: src, src/lib, Src, src/İ and a.
    EXPECT_EQ(list.folder_count(), 1u + 5u);

    // The depth saturates instead of wrapping.
    std::string deep = "a";
    // The folder path ends up with 70001 names, more than a 16-bit depth can hold. A wrapped value
    // would be 70001 - 65536 = 4465, which would make a very deep item look shallow.
    for (int i = 0; i < 70000; ++i)
        deep += "/a";
    EntryList one;
    files::index_entry(one, deep, "x", false);
    EXPECT_EQ(one.depth(one[0]), 65535);
    EXPECT_EQ(one.path(0), deep + "/x");
}

// The folder and file names are in lower case already, so no second lower-case copies add to the
// byte count.
TEST(SearchEntries, AFoldersNameIsStoredOnceForAllItsItems) {
    const std::string folder = "a rather long folder name/and another one below it";
    EntryList list;
    std::size_t names = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "file" + std::to_string(i);
        files::index_entry(list, folder, name, false);
        names += name.size();
    }
    EXPECT_EQ(list.arena_bytes(), names + folder.size() - 1);  // the two folder names, without the "/"
    EXPECT_EQ(list.path(999), folder + "/file999");
}

// The second thousand items exists only to be removed, so that two whole folders become empty and
// have to go with their items.
TEST(SearchEntries, RemovalKeepsOrderAndGivesBackTheArenaAndTheFolders) {
    EntryList list;
    for (int i = 0; i < 1000; ++i)
        files::index_entry(list, "Folder", "File" + std::to_string(i), false);
    for (int i = 0; i < 1000; ++i)
        files::index_entry(list, "Gone/Deeper", "x" + std::to_string(i), false);
    const std::size_t full = list.arena_bytes();
    // The predicate gets positions from before the removal and returns true for what stays: 3, 13,
    // ... 993, which is 100 of the 2000 items.
    list.retain([](std::size_t i) { return i < 1000 && i % 10 == 3; });
    ASSERT_EQ(list.size(), 100u);
    EXPECT_LT(list.arena_bytes(), full / 5);
    // The arena has to shrink with retain() alone; the folder count is checked only after tidy().
    list.tidy();
    EXPECT_EQ(list.folder_count(), 2u);  // the root and Folder: Gone and Gone/Deeper hold nothing now
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Entry i is the survivor from old position i * 10 + 3, so entry 0 is File3 and entry 99
        // is File993.
        EXPECT_EQ(list.path(i), "Folder/File" + std::to_string(i * 10 + 3));
        EXPECT_EQ(list.lower(i), "folder/file" + std::to_string(i * 10 + 3));
    }
    // The folders left are found again by name, and new items join them.
    ASSERT_TRUE(list.find_folder(std::vector<std::string_view>{"Folder"}));
    EXPECT_FALSE(list.find_folder(std::vector<std::string_view>{"Gone"}));
    // The new item must reuse the folder that survived: the count stays at 2, and the item lands
    // behind the 100 kept ones, at position 100.
    files::index_entry(list, "Folder", "new", false);
    EXPECT_EQ(list.folder_count(), 2u);
    EXPECT_EQ(list.path(100), "Folder/new");
}

TEST(SearchEntries, OnlyExactlyNamedFoldersAreSkipped) {
    struct Case {
        std::string_view name;
        bool is_dir, skipped;
    };
    const Case cases[] =
        {
            {".git", true, true},     {".venv", true, true},         {".next", true, true},
            {"target", true, true},   {"__pycache__", true, true},   {"node_modules", true, true},
            {"target", false, false},  // a file of that name is indexed
            {"Target", true, false},  {"Node_Modules", true, false}, {"src", true, false},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::is_skipped_folder(c.name, c.is_dir), c.skipped);
    }
}

// The order the system lists a folder in, read independently of the index.
std::vector<std::string> listing(const fs::path& folder) {
    // The names are left unsorted on purpose, since the order of a directory_iterator is
    // unspecified and the index is expected to keep whatever order the system gives.
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    return names;
}

TEST(SearchBuild, WalksBreadthFirstInListingOrderSkippingFoldersAndNeverEnteringLinks) {
    TempTree tree;
    for (const char* f : {"beta/one.txt", "beta/two.txt", "alpha/deep/x.rs", "gamma/y.rs", "top.txt",
                          "beta/node_modules/pkg/index.js", "alpha/deep/.git/HEAD", "node_modules/a.js",
                          "Target/kept.rs", "gamma/target/skipped.rs", "elsewhere/inside.txt"})
        tree.file(f);
    tree.file("gamma/target.txt");
    // A link to a folder is an item of its own and is never entered; so is a link to the tree's own root.
    ASSERT_EQ(::symlink(tree.at("elsewhere").c_str(), tree.at("alpha/link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.root().c_str(), tree.at("loop").c_str()), 0);

    // The expected order: each level in listing order, children of earlier folders first.
    std::vector<std::string> expected;
    // The queue holds folders relative to the tree, and the empty text stands for the root. Taking
    // from the front and adding at the back makes the order breadth-first.
    std::deque<std::string> queue{""};
    while (!queue.empty()) {
        const std::string rel = queue.front();
        queue.pop_front();
        for (const std::string& name : listing(rel.empty() ? fs::path(tree.root()) : fs::path(tree.at(rel)))) {
            const std::string path = rel.empty() ? name : rel + "/" + name;
            // symlink_status does not follow links, so a link to a folder counts as no folder
            // here: it is expected as an item but never queued. Following "loop" would lead back
            // to the root without end.
            const bool dir = fs::is_directory(fs::symlink_status(tree.at(path)));
            if (dir && files::is_skipped_folder(name, true)) continue;
            expected.push_back(path);
            if (dir) queue.push_back(path);
        }
    }

    auto state = make_search_state();
    build_index(*state, tree.root() + "/");
    std::lock_guard lock(state->mutex);
    const files::SearchIndex& index = *state->index;
    EXPECT_EQ(paths_of(index.entries), expected);
    EXPECT_FALSE(index.partial);
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        const std::string path(index.entries.path(i));
        SCOPED_TRACE(path);
        EXPECT_EQ(index.entries[i].is_dir, fs::is_directory(fs::symlink_status(tree.at(path))));
    }
    // The expected list is built with is_skipped_folder too, so an error there could hide on both
    // sides. These names, written out by hand, pin the result independently.
    for (const char* absent :
         {"beta/node_modules", "node_modules", "gamma/target", "alpha/deep/.git", "alpha/link/inside.txt"})
        EXPECT_EQ(std::count(expected.begin(), expected.end(), absent), 0) << absent;
    for (const char* present : {"Target/kept.rs", "gamma/target.txt", "alpha/link", "loop"})
        EXPECT_EQ(std::count(expected.begin(), expected.end(), present), 1) << present;
}

// In the second case "x" is swapped when "x/sub" is about to be read, so that path would now lead
// to "sub/outside.txt". That is why the outside tree has a file at its top and one in "sub".
TEST(SearchBuild, AFolderSwappedForALinkWhileTheWalkRunsAddsNothingFromOutside) {
    struct Case {
        std::string what, swapped, when_reading;
    };
    const Case cases[] = {
        {"the folder itself, just before it is read", "x", "x"},
        {"a folder above it, just before it is read", "x", "x/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree, outside;
        tree.file("x/sub/own.txt");
        tree.file("top.txt");
        outside.file("secret.txt");
        outside.file("sub/outside.txt");
        auto state = make_search_state();
        bool swapped = false;
        // The step runs before the real read, so the swap falls between the walk finding the
        // folder and reading it. The flag limits it to one swap.
        state->read_folder = stepping([&](const std::string& folder, const std::function<Children()>& read) {
            if (!swapped && folder == tree.at(c.when_reading)) {
                swapped = true;
                swap_for_link(tree, c.swapped, outside);
            }
            return read();
        });
        build_index(*state, tree.root());
        // Without this the test could pass with no swap having happened at all.
        EXPECT_TRUE(swapped);
        std::lock_guard lock(state->mutex);
        const auto paths = paths_of(state->index->entries);
        EXPECT_FALSE(holds_outside_names(paths)) << ::testing::PrintToString(paths);
        // The walk must still keep what it found elsewhere; an empty index would satisfy the check
        // above.
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "top.txt"), 1);
    }
}

TEST(SearchBuild, AnUnreadableRootEndsAsACompleteEmptyIndex) {
    auto state = make_search_state();
    build_index(*state, "/no/such/folder/anywhere");
    std::lock_guard lock(state->mutex);
    EXPECT_TRUE(state->index->entries.empty());
    EXPECT_FALSE(state->index->building);
    EXPECT_FALSE(state->index->partial);
}

// A synthetic tree: the root holds `folders` folders of `files` files each, and `extra` files after them.
files::FolderReaders wide_tree(int folders, int files, int extra) {
    // The numbers are captured by value because the reader is called after this function has
    // returned. Every folder other than "/t" holds files only, so the walk ends one level below
    // the root.
    return by_path([=](const std::string& folder) {
        std::vector<FolderChild> children;
        if (folder == "/t") {
            for (int i = 0; i < folders; ++i)
                children.push_back({"d" + std::to_string(i), true});
            for (int i = 0; i < extra; ++i)
                children.push_back({"extra" + std::to_string(i), false});
        } else {
            for (int i = 0; i < files; ++i)
                children.push_back({"f" + std::to_string(i), false});
        }
        return children;
    });
}

TEST(SearchBuild, StopsAtTheEntryCapAndSaysSo) {
    struct Case {
        int extra;
        bool partial;
    };
    // 1000 folders of 999 files: exactly 1,000,000 items; one more is over the cap.
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.extra);
        auto state = make_search_state();
        state->read_folder = wide_tree(1000, 999, c.extra);
        build_index(*state, "/t");
        std::lock_guard lock(state->mutex);
        // The 1000 folders and their 1000 * 999 files make 1,000,000. With one extra file the size
        // is still the cap, so only `partial` tells the two cases apart.
        EXPECT_EQ(state->index->entries.size(), files::kMaxIndexEntries);
        EXPECT_EQ(state->index->partial, c.partial);
        EXPECT_FALSE(state->index->building);
    }
}

TEST(SearchBuild, PublishesALargeFolderAsOneBatchAndSearchesSeeIt) {
    auto state = make_search_state();
    std::size_t seen_while_walking = 0;
    // This reader locks the state's mutex itself, so it relies on the builder not holding that
    // mutex while it reads a folder.
    state->read_folder = by_path([&](const std::string& folder) {
        std::vector<FolderChild> children;
        if (folder == "/t") {
            for (int i = 0; i < 20000; ++i)
                children.push_back({"f" + std::to_string(i), false});
            children.push_back({"z", true});
        } else {
            // The builder reads "z" only after publishing the root's batch.
            std::lock_guard lock(state->mutex);
            seen_while_walking = state->index->entries.size();
            EXPECT_TRUE(state->index->building);
        }
        return children;
    });
    build_index(*state, "/t");
    // The 20000 files and the folder "z" must all be visible before "z" is read.
    EXPECT_EQ(seen_while_walking, 20001u);
}

TEST(SearchBuild, AStaleBuilderNeverPublishesIntoANewIndexForTheSameRoot) {
    TempTree tree;
    tree.file("only.txt");
    auto state = make_search_state();
    ReadHold hold;  // the first builder is held inside its first read, past its stop test
    state->read_folder = stepping(hold.step([](const std::string&) { return true; }, false));
    // A weak pointer does not keep the flag alive, so it expires once the replaced index and the
    // first builder have both let go of it. That is how the test sees the builder end.
    std::weak_ptr<std::atomic<bool>> first_stop;
    {
        std::lock_guard lock(state->mutex);
        files::start_search_index(*state, tree.root());
        first_stop = state->index->stop;
    }
    // The second build must not start before the first builder is inside its read; otherwise that
    // builder could stop early and never reach the point where it might publish.
    hold.wait_held();
    build_index(*state, tree.root());  // drops the first index, builds the second to the end
    hold.release();
    // The first builder ends (dropping its stop flag) without publishing.
    for (int i = 0; i < 2000 && !first_stop.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above waits at most 2000 times 5 ms, about ten seconds, for the first builder to
    // let go.
    EXPECT_TRUE(first_stop.expired());
    std::lock_guard lock(state->mutex);
    // Both builders read the same tree, so a late batch from the first would show up as a second
    // "only.txt".
    EXPECT_EQ(paths_of(state->index->entries), std::vector<std::string>{"only.txt"});
}

}  // namespace
}  // namespace qv::test
