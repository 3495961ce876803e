/*
 * Checks how a file-name index is brought up to date from reports of changed folders. The fixed
 * cases build an index over a temporary tree, change the disk, report folders and compare the
 * index's paths; some add links swapped in during a walk, lost events or a build still running.
 * Walk readers put into the state before the build let a test hold or alter single reads. The last
 * test drives a random tree in memory and compares one batched rescan with rescan_one, a simple
 * model run folder by folder. Entry order counts: new entries go to the end, a new folder after
 * its own subtree.
 */
#include "files/search_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/search_query.hpp"
#include "files/search_support.hpp"

namespace qv::test {
namespace {

using files::FolderChild;

// An index entry reduced to what the tests compare. The kind is part of equality, so a path that
// is right but marked as the wrong kind still fails.
struct Item {
    std::string path;
    bool is_dir;
    bool operator==(const Item&) const = default;
};
// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the same namespace as Item.
void PrintTo(const Item& item, std::ostream* os) {
    *os << item.path << (item.is_dir ? "/" : "");
}

// Takes no lock itself: a caller that passes a state's entries must hold that state's mutex for
// the whole call.
std::vector<Item> items_of(const files::EntryList& entries) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < entries.size(); ++i)
        items.push_back({std::string(entries.path(i)), entries[i].is_dir});
    return items;
}

// Copies the paths out under the lock, so the result can be examined freely afterwards. Don't call
// it with the state's mutex already held; use paths_of there instead.
std::vector<std::string> index_paths(files::SearchState& state) {
    std::lock_guard lock(state.mutex);
    return paths_of(state.index->entries);
}

// Compares plain text, not path parts: "big/" counts what lies below the folder, while "big" also
// counts the folder's own entry.
std::size_t count_below(const std::vector<std::string>& paths, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(paths.begin(), paths.end(), [&](const std::string& p) { return p.starts_with(prefix); }));
}

class SearchUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f :
             {"src/main.rs", "src/lib/util.rs", "docs/a.md", "top.txt", "Target/t.rs", "node_modules/x.js"})
            tree.file(f);
        // 100 folders with 4 files each give 100 + 400 = 500 entries below "big/", the number the
        // deletion test relies on.
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 4; ++j)
                tree.file("big/f" + std::to_string(i) + "/g" + std::to_string(j));
        build_index(*state, tree.root());
    }
    // Takes paths relative to the tree, with "" for the root, and hands them over as one batch of
    // absolute paths, as files::update_index_for_changes expects.
    void report(const std::vector<std::string>& rels) {
        std::vector<std::string> folders;
        for (const auto& rel : rels)
            folders.push_back(rel.empty() ? tree.root() : tree.at(rel));
        files::update_index_for_changes(*state, folders);
    }
    bool has(const std::string& path) {
        const auto paths = index_paths(*state);
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }

    // Declared before the state, so it is destroyed after it: the folder on disk goes only once
    // the fixture has let go of its state.
    TempTree tree;
    std::shared_ptr<files::SearchState> state = make_search_state();
};

TEST_F(SearchUpdate, CreatesDeletesAndRenames) {
    // A file created in an indexed folder: one entry, and a search sees it.
    tree.file("src/new_file.rs");
    report({"src"});
    // A new entry is appended, not sorted in beside its siblings, so it must be the last one.
    EXPECT_EQ(index_paths(*state).back(), "src/new_file.rs");
    const auto hits = files::search_paths(*state, tree.root(), "new_file", 200);
    ASSERT_EQ(hits->hits.size(), 1u);

    // A folder deleted with 500 items below it.
    ASSERT_EQ(count_below(index_paths(*state), "big/"), 500u);
    fs::remove_all(tree.at("big"));
    report({""});
    // Without the slash the prefix also covers the entry "big" itself, so this proves that the
    // folder left along with everything below it.
    EXPECT_EQ(count_below(index_paths(*state), "big"), 0u);

    // A rename from A to B: A and all below leave; B comes after its subtree.
    fs::rename(tree.at("src"), tree.at("dst"));
    // Only the root is reported, although the move affects files two levels down: the rescan must
    // drop everything below the vanished "src" and walk the new "dst" by itself.
    report({""});
    auto paths = index_paths(*state);
    EXPECT_EQ(count_below(paths, "src"), 0u);
    // The last five entries are the folder and the four items below it. The folder must be the
    // very last, but the order inside the subtree depends on the disk's listing order, hence the
    // set.
    const std::vector<std::string> tail(paths.end() - 5, paths.end());
    EXPECT_EQ(tail[4], "dst");
    std::set<std::string> subtree(tail.begin(), tail.end() - 1);
    EXPECT_EQ(subtree, (std::set<std::string>{"dst/main.rs", "dst/lib", "dst/lib/util.rs", "dst/new_file.rs"}));
    EXPECT_EQ(paths.size(), 5u + 5u);  // docs, docs/a.md, top.txt, Target, Target/t.rs; dst and below
}

// Needs a disk that tells letter case apart; otherwise the second half could not have top.txt and
// TOP.txt side by side.
TEST_F(SearchUpdate, LetterCaseIsPartOfTheName) {
    // A rename that only changes letter case replaces the entry.
    fs::rename(tree.at("top.txt"), tree.at("TOP.txt"));
    report({""});
    EXPECT_FALSE(has("top.txt"));
    EXPECT_TRUE(has("TOP.txt"));
    // Two names that differ only in letter case are both kept.
    tree.file("top.txt");
    report({""});
    EXPECT_TRUE(has("top.txt"));
    EXPECT_TRUE(has("TOP.txt"));
    // Changes inside a folder named Target are applied: only the exact names are skipped.
    tree.file("Target/u.rs");
    report({"Target"});
    EXPECT_TRUE(has("Target/u.rs"));
}

// A rescan matches known children by path alone. A path that was there before and still is keeps
// its old entry, kind included, and its contents are not walked as a new folder's would be.
// rescan_one follows the same rule.
TEST_F(SearchUpdate, AFileReplacedByAFolderKeepsItsEntry) {
    fs::remove(tree.at("top.txt"));
    tree.file("top.txt/inner.txt");
    report({""});
    {
        // The block ends the lock before has() below, which takes the same mutex through
        // index_paths.
        std::lock_guard lock(state->mutex);
        const auto items = items_of(state->index->entries);
        EXPECT_EQ(std::count(items.begin(), items.end(), Item{"top.txt", false}), 1);
    }
    EXPECT_FALSE(has("top.txt/inner.txt"));
    report({"top.txt"});  // until a change inside it is reported
    EXPECT_TRUE(has("top.txt/inner.txt"));
}

TEST_F(SearchUpdate, AFolderWhoseNameIsNotUtf8IsRescannedUnderItsOwnEntries) {
    // The index holds names carried (a byte that is no UTF-8 as NUL and two hex digits); the watcher
    // reports the folder as the system spells it.
    const std::string odd = std::string("odd") + '\0' + "FF";
    tree.file("odd\xff/old.rs");
    tree.file("odd\xff/stays.rs");
    build_index(*state, tree.root());
    ASSERT_TRUE(has(odd + "/old.rs"));
    fs::remove(tree.at("odd\xff/old.rs"));
    tree.file("odd\xff/new\xfe.rs");
    report({"odd\xff"});
    EXPECT_FALSE(has(odd + "/old.rs"));
    EXPECT_TRUE(has(odd + "/stays.rs"));
    EXPECT_TRUE(has(odd + "/new" + std::string(1, '\0') + "FE.rs"));
    // If the rescan used the reported spelling as its prefix, it would find no known children and
    // add the files again under a second name; the count rules that out.
    EXPECT_EQ(count_below(index_paths(*state), "odd"), 3u);  // the folder, stays.rs and new.rs, once each
}

// The files added first are on disk but not properly reported, so a report matched too loosely
// would show as an extra path. The list tries a skipped folder, another tree, a sibling that
// merely shares the root's text as a prefix, another letter case, a folder above the root, and a
// folder below a skipped one.
TEST_F(SearchUpdate, ReportsOutsideTheRootOrInSkippedFoldersChangeNothing) {
    const auto before = index_paths(*state);
    tree.file("node_modules/y.js");
    tree.file("src/lib/added.rs");
    TempTree other;
    other.file("z.txt");
    files::update_index_for_changes(*state, {tree.at("node_modules"), other.root(), tree.root() + "x",
                                             tree.at("SRC/lib"), "/", tree.at("node_modules/deeper")});
    EXPECT_EQ(index_paths(*state), before);
    // The same folder spelled with doubled and trailing "/" is under the root.
    files::update_index_for_changes(*state, {tree.root() + "//src/lib/"});
    EXPECT_TRUE(has("src/lib/added.rs"));
}

// Each case swaps a folder for a link at a different moment and then expects no name from the
// link's target in the index. The outside tree has its own "sub" and "deep", so paths below the
// swapped folder would still resolve if a read followed the link.
TEST(SearchUpdateThroughLinks, RescansNeverReadThroughAFolderSwappedForALink) {
    struct Case {
        std::string what;
        std::string swapped;       // the folder that becomes a link to the outside folder
        std::string when_reading;  // empty: before the report; else just before the rescan reads this folder
        std::string reported;
    };
    const Case cases[] = {
        {"the reported folder became a link", "x", "", "x"},
        {"a folder above the reported one became a link", "x", "", "x/sub"},
        {"a new folder became a link while its subtree is walked", "n", "n", ""},
        {"a folder deep in a new subtree became a link", "n/deep", "n/deep", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree, outside;
        tree.file("x/sub/own.txt");
        outside.file("secret.txt");
        outside.file("sub/outside.txt");
        outside.file("deep/outside.txt");
        auto state = make_search_state();
        bool swapped = false;
        const auto swap = [&] {
            swapped = true;
            swap_for_link(tree, c.swapped, outside);
        };
        // Set before the build, because the readers come from the state. The build itself can't
        // trigger the swap: "n" is created only after it, so the first read of "n" or "n/deep" is
        // the rescan's.
        state->read_folder = stepping([&](const std::string& folder, const std::function<Children()>& read) {
            if (!swapped && !c.when_reading.empty() && folder == tree.at(c.when_reading)) swap();
            return read();
        });
        build_index(*state, tree.root());
        tree.file("n/deep/own.txt");
        if (c.when_reading.empty()) swap();
        files::update_index_for_changes(*state, {c.reported.empty() ? tree.root() : tree.at(c.reported)});
        // Without this a case whose folder is never read would pass without having tested
        // anything.
        EXPECT_TRUE(swapped);
        const auto paths = index_paths(*state);
        EXPECT_TRUE(std::none_of(paths.begin(), paths.end(), [](const std::string& p) {
            return p.find("secret") != std::string::npos || p.find("outside") != std::string::npos;
        })) << ::testing::PrintToString(paths);
    }
}

// Reports that arrive during a build are queued, since there are no entries to update yet, and are
// applied once the final batch is in.
TEST(SearchUpdateWhileBuilding, ReportsWaitForTheFinalBatchAndApplyInOrder) {
    TempTree tree;
    tree.file("a/one.txt");
    auto state = make_search_state();
    ReadHold hold;  // the builder waits after its last read
    // With after_read set, the listing of "a" is taken before the hold, so the builder can't pick
    // up the new file by itself: a/new.txt can enter the index only through a report.
    state->read_folder = stepping(hold.step([&](const std::string& folder) { return folder == tree.at("a"); }, true));
    {
        std::lock_guard lock(state->mutex);
        files::start_search_index(*state, tree.root());
    }
    // The files must not be created before this returns, or the builder's own read might already
    // contain them.
    hold.wait_held();
    tree.file("a/new.txt");
    tree.file("b.txt");
    files::update_index_for_changes(*state, {tree.at("a")});
    files::update_index_for_changes(*state, {tree.root(), tree.at("a")});
    {
        std::lock_guard lock(state->mutex);
        // Queued as they came, with the repeat of "a" kept and nothing merged.
        EXPECT_EQ(state->index->pending, (std::vector<std::string>{tree.at("a"), tree.root(), tree.at("a")}));
        EXPECT_TRUE(state->index->entries.empty());
    }
    hold.release();
    ASSERT_TRUE(wait_built(*state));
    std::lock_guard lock(state->mutex);
    // The order below shows which report ran first: "a" adds a/new.txt, then the root adds b.txt.
    // Had the root gone first, b.txt would stand before a/new.txt.
    EXPECT_TRUE(state->index->pending.empty());
    // Applied in arrival order, after the final batch.
    EXPECT_EQ(paths_of(state->index->entries), (std::vector<std::string>{"a", "a/one.txt", "a/new.txt", "b.txt"}));
}

// Where events were lost it isn't known which folders changed, so each indexed folder in the named
// part is read again. Unlike an ordinary report, a folder above the root counts here and reaches
// the whole index.
TEST(SearchUpdateBelow, RescansEveryIndexedFolderAtOrBelowTheFolderWhereEventsWereLost) {
    struct Case {
        std::string what;
        std::string below;  // relative to the tree; "..": a folder outside it
        bool in_sub, in_other;
    };
    const Case cases[] = {
        {"a folder below the index's root", "w/sub", true, false},
        {"the index's root", "w", true, true},
        {"a folder above the index's root", "", true, true},
        {"a folder beside it", "elsewhere", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.file("w/sub/deep/old_sub.txt");
        tree.file("w/other/deep/old_other.txt");
        tree.folder("elsewhere");
        auto state = make_search_state();
        // The index's root is "w", so the index's paths begin with "sub" or "other", while the
        // folder handed to the update is absolute.
        build_index(*state, tree.at("w"));
        // Changes deep down, that a rescan of the top folders alone would miss.
        fs::rename(tree.at("w/sub/deep/old_sub.txt"), tree.at("w/sub/deep/new_sub.txt"));
        fs::rename(tree.at("w/other/deep/old_other.txt"), tree.at("w/other/deep/new_other.txt"));
        files::update_index_below(*state, c.below.empty() ? tree.root() : tree.at(c.below));
        const auto paths = index_paths(*state);
        const auto has = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
        EXPECT_EQ(has("sub/deep/new_sub.txt"), c.in_sub);
        // Where the update doesn't reach, the old name must still be there: this also shows that
        // the rescan stays within the folder it was given.
        EXPECT_EQ(has("sub/deep/old_sub.txt"), !c.in_sub);
        EXPECT_EQ(has("other/deep/new_other.txt"), c.in_other);
        EXPECT_EQ(has("other/deep/old_other.txt"), !c.in_other);
    }
}

// A report of lost events during a build can't be repaired from a queue of folders, as the builder
// may already have read old listings. The build is started afresh and the first builder's result
// is thrown away.
TEST(SearchUpdateBelow, AnIndexStillBuildingStartsAgain) {
    TempTree tree;
    tree.file("a/one.txt");
    auto state = make_search_state();
    ReadHold hold;  // the first builder waits after reading "a"
    state->read_folder = stepping(hold.step([&](const std::string& folder) { return folder == tree.at("a"); }, true));
    // Weak, so that the test doesn't keep the flag alive itself: it expires once the first builder
    // has let go of it, which is how the end of that builder is seen.
    std::weak_ptr<std::atomic<bool>> first;
    {
        std::lock_guard lock(state->mutex);
        files::start_search_index(*state, tree.root());
        first = state->index->stop;
    }
    hold.wait_held();
    // The first builder already holds the listing with one.txt, so that name would turn up if its
    // result were ever published.
    fs::rename(tree.at("a/one.txt"), tree.at("a/two.txt"));
    files::update_index_below(*state, tree.root());
    {
        std::lock_guard lock(state->mutex);
        EXPECT_NE(state->index->stop, first.lock());
        EXPECT_TRUE(first.lock()->load());  // the first builder is told to stop
    }
    ASSERT_TRUE(wait_built(*state));
    // Released only after the second build is complete. That build isn't caught by the same hold,
    // because ReadHold stops just the first matching read.
    hold.release();
    EXPECT_EQ(index_paths(*state), (std::vector<std::string>{"a", "a/two.txt"}));
    // The first builder ends without publishing (it lets go of its stop flag then).
    for (int i = 0; i < 2000 && !first.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above gives the first builder up to 2000 × 5 ms = 10 s to end.
    EXPECT_TRUE(first.expired());
    // Checked a second time because the first builder could only have published its old listing
    // after the release.
    EXPECT_EQ(index_paths(*state), (std::vector<std::string>{"a", "a/two.txt"}));
}

// ---------------------------------------------------------------------------------------------------
// The batched update against the folder-by-folder rescans it replaces, over random trees and changes.

// A disk in memory: each folder's children, in listing order. Reads collapse doubled and trailing "/".
using Disk = std::map<std::string, std::vector<FolderChild>>;

using PathReader = std::function<Children(const std::string& folder)>;

// Holds the disk by reference, so later changes are seen by the next read; the disk must outlive
// the reader. A folder that isn't there reads as empty, which happens when a reported folder was
// removed by a later change.
PathReader reader_of(const Disk& disk) {
    return [&disk](const std::string& folder) {
        const auto found = disk.find(files::normalise_separators(folder));
        return found == disk.end() ? std::vector<FolderChild>{} : found->second;
    };
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The rescan of one folder, step by step as first designed: two passes over the entries per folder.
void rescan_one(std::vector<Item>& entries, bool& partial, const std::string& root, const std::string& folder,
                const PathReader& read, std::size_t cap) {
    const std::string norm_root = files::normalise_separators(root), norm = files::normalise_separators(folder);
    // No value means that the folder lies outside the root, and the report then changes nothing.
    // An empty value is the root itself.
    const auto rel_found = files::relative_search_path(norm_root, norm);
    if (!rel_found) return;
    const std::string rel(*rel_found);
    // Tests each part of the path as a folder name, so a folder anywhere below a skipped one is
    // ignored too. For "a/bc" the parts are "a" (start 0, end 1) and "bc" (start 2, end 4); start
    // then becomes 5, past the size of 4, and the loop ends.
    for (std::size_t start = 0; !rel.empty() && start <= rel.size();) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        if (files::is_skipped_folder(rel.substr(start, end - start), true)) return;
        start = end + 1;
    }
    const std::string prefix = rel.empty() ? "" : rel + "/";
    // With the prefix "a/", "a/b" is a direct child and "a/b/c" is not. With the root's empty
    // prefix, it is any path without a slash.
    auto direct_child = [&](const std::string& path) {
        return path.size() > prefix.size() && path.starts_with(prefix) &&
               path.find('/', prefix.size()) == std::string::npos;
    };
    // Taken before anything is erased or added: it decides both which folders have vanished and
    // which children are new.
    std::unordered_map<std::string, bool> old;
    for (const Item& e : entries)
        if (direct_child(e.path)) old.emplace(e.path, e.is_dir);
    std::vector<Item> fresh;
    for (const FolderChild& c : read(folder))
        if (!files::is_skipped_folder(c.name, c.is_dir)) fresh.push_back({prefix + c.name, c.is_dir});
    std::unordered_set<std::string> fresh_set;
    for (const Item& f : fresh)
        fresh_set.insert(f.path);
    // The slash at the end keeps neighbours apart: removing "a/" takes "a/b" but leaves "ab".
    std::vector<std::string> removed;
    for (const auto& [path, is_dir] : old)
        if (is_dir && !fresh_set.contains(path)) removed.push_back(path + "/");
    std::erase_if(entries, [&](const Item& e) {
        if (direct_child(e.path) && !fresh_set.contains(e.path)) return true;
        return std::any_of(removed.begin(), removed.end(), [&](const std::string& r) { return e.path.starts_with(r); });
    });
    for (const Item& item : fresh) {
        // A known path is left alone even if its kind has changed, so its entry keeps the old kind
        // and place.
        if (old.contains(item.path)) continue;
        if (item.is_dir) {
            // Breadth first: all of a folder's children are added before the contents of its first
            // subfolder.
            std::deque<std::string> queue{item.path};
            bool capped = false;
            while (!queue.empty() && !capped) {
                const std::string at = queue.front();
                queue.pop_front();
                for (const FolderChild& c : read(root + "/" + at)) {
                    // The cap is tested before the skip rule, so even a skipped child marks the
                    // index as partial. Only this walk stops; the new item itself is added
                    // regardless. With a cap of 10, 9 entries and a new folder of three ordinary
                    // files, the first file makes 10, the second sets partial, and the folder's
                    // own entry makes 11.
                    if (entries.size() >= cap) {
                        partial = capped = true;
                        break;
                    }
                    if (files::is_skipped_folder(c.name, c.is_dir)) continue;
                    entries.push_back({join(at, c.name), c.is_dir});
                    if (c.is_dir) queue.push_back(join(at, c.name));
                }
            }
        }
        entries.push_back(item);
    }
}

// Random trees and changes, repeatable from the seed. Every folder, even an empty one, has a key
// in the disk, and a child marked as a folder has its key at its parent's path plus its name; the
// changes below keep both in step.
class RandomDisk {
public:
    explicit RandomDisk(unsigned seed) : rng_(seed) {
        // The root must exist first, since any_folder can't pick from an empty map. No change
        // removes it: only items inside a folder are dropped or moved.
        disk[kRoot];
        for (int i = 0; i < 25; ++i)
            create();
    }

    // Makes a few changes and answers the folders a watcher would report, with some noise mixed in.
    std::vector<std::string> change() {
        std::vector<std::string> folders;
        const int changes = pick(1, 6);
        for (int i = 0; i < changes; ++i) {
            // Creation has two of the five numbers, so trees tend not to run empty over the
            // rounds.
            switch (pick(0, 4)) {
                case 0:
                case 1:
                    folders.push_back(create());
                    break;
                case 2:
                    folders.push_back(remove());
                    break;
                case 3: {
                    auto moved = move();
                    folders.insert(folders.end(), moved.begin(), moved.end());
                    break;
                }
                case 4:
                    folders.push_back(replace());
                    break;
            }
        }
        const int noise = pick(0, 3);
        for (int i = 0; i < noise; ++i) {
            const std::string some = any_folder();
            switch (pick(0, 4)) {
                case 0:
                    folders.push_back(some);
                    break;  // unchanged, or a repeat
                case 1:
                    folders.push_back(some + "/");
                    break;
                case 2:
                    folders.push_back("/elsewhere");
                    break;
                case 3:
                    // Replaces the two characters of "/r": "/r/a" becomes "/R/a".
                    folders.push_back("/R" + some.substr(2));
                    break;  // another letter case: elsewhere
                case 4:
                    folders.push_back(some + "/node_modules");
                    break;
            }
        }
        // In about half of the batches one folder is reported twice.
        if (pick(0, 1) == 0 && !folders.empty())
            folders.push_back(folders[static_cast<std::size_t>(pick(0, static_cast<int>(folders.size()) - 1))]);
        // All changes are done by now, so a rescan in any order reads the final disk; a subfolder
        // may come before its parent, which one batch has to handle like separate rescans.
        std::shuffle(folders.begin(), folders.end(), rng_);
        return folders;
    }

    static constexpr const char* kRoot = "/r";
    Disk disk;

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    std::string any_folder() {
        auto it = disk.begin();
        std::advance(it, pick(0, static_cast<int>(disk.size()) - 1));
        return it->first;
    }
    std::string new_name(const std::string& folder) {
        // Mixes names that differ only in letter case, a skipped folder name, which files can get
        // too, and one outside ASCII. A digit is added about one time in three, and the loop
        // repeats until no sibling has the name.
        static const char* names[] = {"a", "A", "b", "B", "c.txt", "node_modules", "target", "Target", "ΣΑΣ", "d"};
        for (;;) {
            std::string name = names[pick(0, 9)];
            if (pick(0, 2) == 0) name += std::to_string(pick(0, 9));
            const auto& children = disk[folder];
            if (std::none_of(children.begin(), children.end(), [&](const FolderChild& c) { return c.name == name; }))
                return name;
        }
    }
    void add_tree(const std::string& path, int depth) {
        disk[path];
        // Past depth 3 a folder stays empty, which bounds the recursion.
        const int count = depth > 3 ? 0 : pick(0, 4);
        for (int i = 0; i < count; ++i) {
            const std::string name = new_name(path);
            const bool dir = pick(0, 2) == 0;
            disk[path].push_back({name, dir});
            if (dir) add_tree(path + "/" + name, depth + 1);
        }
    }
    void drop_tree(const std::string& path) {
        // Keys that start with the path lie together in the sorted map, but they include
        // neighbours: dropping "/r/a" must leave "/r/a1", so the next character has to be a slash.
        for (auto it = disk.lower_bound(path); it != disk.end() && it->first.starts_with(path);) {
            if (it->first == path || it->first[path.size()] == '/')
                it = disk.erase(it);
            else
                ++it;
        }
    }
    std::string create() {
        const std::string folder = any_folder();
        const std::string name = new_name(folder);
        const bool dir = pick(0, 1) == 0;
        // Inserted at a random place, the end included, so listing order isn't creation order.
        disk[folder].insert(disk[folder].begin() + pick(0, static_cast<int>(disk[folder].size())), {name, dir});
        // The number of slashes in the parent serves as the depth: 1 for "/r". A folder created in
        // "/r/a/b/c", with 4, starts empty.
        if (dir) add_tree(folder + "/" + name, static_cast<int>(std::count(folder.begin(), folder.end(), '/')));
        return folder;
    }
    // A random item of a random folder that has one; the folder is empty text when none has any.
    std::pair<std::string, std::size_t> any_item() {
        for (int tries = 0; tries < 20; ++tries) {
            const std::string folder = any_folder();
            if (!disk[folder].empty())
                return {folder, static_cast<std::size_t>(pick(0, static_cast<int>(disk[folder].size()) - 1))};
        }
        return {"", 0};
    }
    std::string remove() {
        const auto [folder, at] = any_item();
        if (folder.empty()) return kRoot;
        // A copy, because the erase below destroys the original.
        const FolderChild child = disk[folder][at];
        disk[folder].erase(disk[folder].begin() + static_cast<long>(at));
        if (child.is_dir) drop_tree(folder + "/" + child.name);
        return folder;
    }
    std::vector<std::string> move() {
        const auto [from, at] = any_item();
        if (from.empty()) return {};
        const FolderChild child = disk[from][at];
        const std::string old_path = from + "/" + child.name;
        std::string to = any_folder();
        // A folder can't move into itself or below itself; it is renamed where it is instead.
        if (child.is_dir && (to == old_path || to.starts_with(old_path + "/"))) to = from;
        // Chosen while the old item is still listed, so a rename in place gets a name different
        // from the old one.
        const std::string name = new_name(to);
        // Carry the subtree over under its new name.
        Disk moved;
        // Moving "/r/a" to "/r/b" as "d" turns the key "/r/a/x" into "/r/b/d/x". A file has no
        // keys, so nothing is collected for it.
        for (auto it = disk.lower_bound(old_path); it != disk.end() && it->first.starts_with(old_path); ++it)
            if (it->first == old_path || it->first[old_path.size()] == '/')
                moved[to + "/" + name + it->first.substr(old_path.size())] = it->second;
        disk[from].erase(disk[from].begin() + static_cast<long>(at));
        if (child.is_dir) drop_tree(old_path);
        disk[to].push_back({name, child.is_dir});
        disk.insert(moved.begin(), moved.end());
        return {from, to};
    }
    std::string replace() {
        const auto [folder, at] = any_item();
        if (folder.empty()) return kRoot;
        // The reference survives the calls below: they add or erase only keys at or under the
        // item's own path, and std::map leaves its other elements in place.
        FolderChild& child = disk[folder][at];
        const std::string path = folder + "/" + child.name;
        if (child.is_dir) {
            drop_tree(path);
        } else {
            add_tree(path, 2);
        }
        child.is_dir = !child.is_dir;
        return folder;
    }

    std::mt19937 rng_;
};

// The batched rescan must give the same entries in the same order, and the same partial flag, as
// rescan_one run once per reported folder.
TEST(SearchUpdateDifferential, OneBatchEqualsFolderByFolder) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        RandomDisk random(seed);
        const PathReader read = reader_of(random.disk);
        // Both start from the index the build makes.
        auto state = make_search_state();
        state->read_folder = by_path(read);
        build_index(*state, RandomDisk::kRoot);
        // Held to the end of the seed, as the test works on the index directly. Calling
        // rescan_index_folders itself also lets it pass its own cap.
        std::lock_guard lock(state->mutex);
        files::SearchIndex& batched = *state->index;
        std::vector<Item> expected = items_of(batched.entries);
        bool expected_partial = false;
        // Some runs meet the entry cap inside the walks of new folders.
        const std::size_t cap = seed % 3 == 0 ? expected.size() + seed % 7 : files::kMaxIndexEntries;
        // The rounds build on each other, so a difference left by one batch can surface in a later
        // one. The cap stays fixed from the starting size: seed 3 leaves room for 3 more entries,
        // seed 21 for none.
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            const std::vector<std::string> folders = random.change();
            SCOPED_TRACE(::testing::PrintToString(folders));
            files::rescan_index_folders(batched, folders, state->read_folder, cap);
            for (const std::string& folder : folders)
                rescan_one(expected, expected_partial, RandomDisk::kRoot, folder, read, cap);
            ASSERT_EQ(items_of(batched.entries), expected);
            ASSERT_EQ(batched.partial, expected_partial);
            // What an entry gives besides its path must agree with the path. For a top-level entry
            // rfind finds no slash, and npos + 1 wraps to 0, so the name is the whole path and the
            // depth is 0.
            for (std::size_t i = 0; i < batched.entries.size(); ++i) {
                const std::string path = batched.entries.path(i);
                ASSERT_EQ(batched.entries.lower(i), files::normalise_search_path(path));
                ASSERT_EQ(batched.entries.name(batched.entries[i]), path.substr(path.rfind('/') + 1));
                ASSERT_EQ(batched.entries.depth(batched.entries[i]), std::count(path.begin(), path.end(), '/'));
            }
        }
    }
}

}  // namespace
}  // namespace qv::test
