// Paste over an in-memory clipboard: free names, cut and copy, items that cannot be pasted, the clearing
// after a cut, and trees that hold what must never be opened or followed.
#include "files/paste.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "core/fs/path_text.hpp"
#include "core/os_error.hpp"
#include "temp_folder.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using files::PasteResult;
using platform::ClipboardFileList;

// The clipboard as another program may leave it: a list, a read that fails, a clear that fails. Reads
// answer at once, as a clipboard owned by this process does; clears answer from another thread.
class FakeClipboard final : public files::PasteClipboard {
public:
    // What a read answers, either a list or an error. It stays the same from one paste to the next
    // until a test sets it or a clear succeeds.
    Result<ClipboardFileList> content = ClipboardFileList{};
    // When set, a clear answers this error and leaves content as it is.
    std::optional<std::string> clear_failure;
    // Counts attempts, failed ones included, as it goes up before clear_failure is looked at.
    int clears = 0;

    // Calls done before returning, so the caller must be ready for its answer while it is still
    // inside read.
    void read(Completion<ClipboardFileList> done) override { done(content); }
    void clear(Completion<void> done) override {
        // The answer comes on another thread, yet clear waits for that thread to end. This is why
        // clears and content need no lock: the thread that called cannot touch them in the
        // meantime.
        std::thread([this, done] {
            ++clears;
            if (clear_failure) return done(fail(*clear_failure));
            content = ClipboardFileList{};
            done(Status{});
        }).join();
    }
};

// Turns the command with its callbacks into a plain call: a test fills the clipboard with
// on_clipboard, calls paste and gets the result back. The clipboard lives as long as the test, so
// a second paste sees what the first one left on it.
class Paste : public TempFolderTest {
protected:
    void TearDown() override {
        // This folder lies outside dir_, so it is removed here, apart from the clean-up of the
        // base class.
        if (!other_.empty()) fs::remove_all(other_);
        TempFolderTest::TearDown();
    }
    // A fresh folder on another file system than the test's own (a move there is a copy), or none.
    std::string other_file_system() {
        // Kept in other_ at once, so that TearDown removes the folder even when it turns out to be
        // of no use. other_ holds one folder, so call this once in a test.
        other_ = make_temp("/dev/shm");
        struct stat here {
        }, there_st{};
        // Equal device numbers mean one file system, where a rename would do and nothing would be
        // copied. A failed stat is treated the same way: the empty answer makes the caller skip
        // its test.
        if (other_.empty() || ::stat(other_.c_str(), &there_st) != 0 || ::stat(dir_.c_str(), &here) != 0 ||
            here.st_dev == there_st.st_dev) {
            return {};
        }
        return other_;
    }

    // Runs the command to its one answer, the item work on a thread of its own.
    Result<PasteResult> paste(const std::string& dest) {
        // Keeps the threads so they can be joined: destroying a std::thread that is still joinable
        // ends the program.
        std::vector<std::thread> workers;
        const Background background{[&](std::function<void()> work) { workers.emplace_back(std::move(work)); }};
        std::promise<Result<PasteResult>> answer;
        int answers = 0;
        files::paste_with(clipboard_, background, dest, Completion<PasteResult>([&](Result<PasteResult> r) {
                              ++answers;
                              answer.set_value(std::move(r));
                          }));
        auto future = answer.get_future();
        // Blocks until the command answers, from whichever thread that happens, so a command that
        // never answers hangs the test here.
        auto result = future.get();
        // A worker may still be finishing after the answer is in. The callbacks refer to locals of
        // this call, so the workers must end before it returns, and answers is read once none of
        // them is running.
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(answers, 1);
        return result;
    }
    void on_clipboard(std::vector<std::string> paths, bool cut) { clipboard_.content = ClipboardFileList{paths, cut}; }

    FakeClipboard clipboard_;
    std::string other_;
};

// Makes `file` impossible to remove, and lets it go again: a folder without write permission for its
// owner; for root, who passes permission checks, the immutable flag where the file system has one.
class Pinned {
public:
    explicit Pinned(const std::string& file) : file_(file), folder_(fs::path(file).parent_path().string()) {
        // Removing a file takes write permission on its folder, not on the file itself, so the
        // folder is what loses it.
        if (::geteuid() != 0) {
            pinned_ = ::chmod(folder_.c_str(), 0555) == 0;
            return;
        }
        // Stays false where the flag is not supported or may not be set; the test then asks
        // pinned() and skips.
        pinned_ = set_immutable(true);
    }
    // The pin has to be undone before the fixture cleans up, or the temporary folder could not be
    // removed. A Pinned that is local to the test body is destroyed before TearDown runs, which
    // gives that order.
    ~Pinned() {
        if (!pinned_) return;
        if (::geteuid() != 0)
            ::chmod(folder_.c_str(), 0755);
        else
            set_immutable(false);
    }
    // A copy would undo the pin when it is destroyed, while the first object still counts on it.
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
    bool pinned() const { return pinned_; }

private:
    bool set_immutable(bool on) {
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        // The present flags are read first so that the write changes one bit and keeps the others.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Skipped when the read failed: flags would then still be 0 apart from this bit, and
        // writing them would wipe the file's other flags.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::string file_, folder_;
    bool pinned_ = false;
};

TEST(NumberedName, PutsTheNumberBeforeTheLastExtension) {
    // The number goes before the last dot, unless that dot is the first character: ".gitignore"
    // counts as a name without an extension. In ".." the last dot is the second one, so the name
    // is split into "." and "." and gives ". (2).".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"report.sql", "report (2).sql"},         {"data", "data (2)"},           {".gitignore", ".gitignore (2)"},
        {"archive.tar.gz", "archive.tar (2).gz"}, {"trailing.", "trailing (2)."}, {"..", ". (2)."},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(files::numbered_name(name, 2), expected) << name;
}

TEST_F(Paste, CopiesTakeTheFirstFreeNameEachTime) {
    const std::string dest = folder("dest");
    const std::string src = folder("src");
    std::vector<std::string> items;
    // Each file holds its own name as its contents, so the copies can be told from the files
    // already in dest.
    for (auto name : {"report.sql", ".gitignore", "archive.tar.gz"})
        items.push_back(put(std::string("src/") + name, name));
    items.push_back(folder("src/data"));
    put("src/data/inner.txt", "inner");
    // In dest "data" is a file, while the item of that name is a folder. A taken name is taken
    // whatever kind of item has it, so the folder becomes "data (2)".
    for (auto name : {"report.sql", ".gitignore", "archive.tar.gz", "data"})
        put(std::string("dest/") + name, "already here");
    on_clipboard(items, false);

    const auto first = paste(dest);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->created, (std::vector<std::string>{dest + "/report (2).sql", dest + "/.gitignore (2)",
                                                        dest + "/archive.tar (2).gz", dest + "/data (2)"}));
    EXPECT_TRUE(first->failed.empty());
    EXPECT_EQ(read(dest + "/report (2).sql"), "report.sql");
    EXPECT_EQ(read(dest + "/data (2)/inner.txt"), "inner");
    EXPECT_EQ(read(dest + "/report.sql"), "already here");

    // A copy leaves the list on the clipboard; the next paste finds the next names.
    const auto second = paste(dest + "/");
    // The trailing slash on dest must not show up doubled in the created paths. "report.sql" and
    // "report (2).sql" are both taken by now, so the next free number is 3.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->created.front(), dest + "/report (3).sql");
    EXPECT_EQ(clipboard_.clears, 0);
    EXPECT_TRUE(there(items.front()));
}

TEST_F(Paste, ItemsThatCannotBePastedAreReportedWhileTheOthersPaste) {
    // dest lies inside "tree", which makes pasting "tree" there a copy into itself.
    const std::string dest = folder("tree/dest");
    const std::string tree = path("tree");
    const std::string gone = path("gone.sql");
    const std::string good = put("good.sql", "g");
    // The good item stands last, so it is reached only if the five before it do not end the
    // command.
    on_clipboard({tree, gone, "/", path("tree/dest/.."), dest, good}, false);

    const auto result = paste(dest);
    ASSERT_TRUE(result) << result.error();
    // A message starts with the last part of the item's path. Where that part is no name, as for
    // "/" and a path ending in "..", the path as a whole is shown.
    EXPECT_EQ(result->failed, (std::vector<std::string>{
                                  "tree: can't be pasted into itself",
                                  "gone.sql: no longer exists",
                                  "/: has no file name",
                                  path("tree/dest/..") + ": has no file name",
                                  "dest: can't be pasted into itself",
                              }));
    EXPECT_EQ(result->created, (std::vector<std::string>{dest + "/good.sql"}));
}

TEST_F(Paste, WholeCommandFailuresComeBeforeAnyItemIsTouched) {
    const std::string file = put("file.txt");
    const std::string dest = folder("dest");
    struct Case {
        std::string what;
        Result<ClipboardFileList> content;
        std::string dest;
        std::string error;
    };
    // The lists are marked as cut, so an item touched too early would be moved away and the check
    // on file would notice.
    const std::vector<Case> cases = {
        {"the clipboard is busy", fail("The clipboard is being used by another program"), dest,
         "The clipboard is being used by another program"},
        {"no files", ClipboardFileList{{}, true}, dest, "The clipboard has no files on it"},
        {"a file as the folder", ClipboardFileList{{file}, true}, file, file + " is not a folder"},
        {"a missing folder", ClipboardFileList{{file}, true}, path("nope"), path("nope") + " is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard_.content = c.content;
        const auto result = paste(c.dest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(there(file));
    }
    // Counted over all the cases: a cut that did not happen must leave the list for another try.
    EXPECT_EQ(clipboard_.clears, 0);
}

TEST_F(Paste, ACutMovesTheItemsAndThenClearsTheClipboard) {
    const std::string dest = folder("dest");
    const std::string file = put("src/a.sql", "a");
    const std::string tree = put("src/tree/b.sql", "b");
    on_clipboard({file, path("src/tree")}, true);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    // Both names are free in dest, so no number is added.
    EXPECT_EQ(result->created, (std::vector<std::string>{dest + "/a.sql", dest + "/tree"}));
    EXPECT_FALSE(there(file));
    EXPECT_EQ(read(dest + "/tree/b.sql"), "b");
    EXPECT_EQ(clipboard_.clears, 1);
    ASSERT_TRUE(clipboard_.content);
    // The fake puts an empty list in place of the old one when a clear succeeds, so a further
    // paste would find no files.
    EXPECT_TRUE(clipboard_.content->paths.empty());

    // A clearing that fails is no failure of the paste.
    const std::string again = put("src/c.sql");
    on_clipboard({again}, true);
    // The move is done by the time the clipboard is cleared, so reporting an error here would deny
    // a change that is already on the disk.
    clipboard_.clear_failure = "Couldn't clear the clipboard";
    const auto second = paste(dest);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->created, (std::vector<std::string>{dest + "/c.sql"}));
}

TEST_F(Paste, ACutIntoTheFolderItCameFromChangesNothingAndKeepsTheList) {
    const std::string file = put("src/a.sql", "a");
    on_clipboard({file}, true);
    // Three spellings of one folder: comparing the path texts would take the last two for other
    // places.
    for (const std::string& dest : {path("src"), path("src/"), path("src/./")}) {
        SCOPED_TRACE(dest);
        const auto result = paste(dest);
        ASSERT_TRUE(result);
        // Neither created nor failed has an entry. Treated as an ordinary move, the file would
        // find its own name taken and become "a (2).sql".
        EXPECT_EQ(*result, PasteResult{});
        EXPECT_EQ(read(file), "a");
        // Nothing was created, so the cut is still pending and can be pasted into another folder.
        EXPECT_EQ(clipboard_.clears, 0);
    }
}

TEST_F(Paste, ACutAcrossFileSystemsCopiesThenRemovesTheOriginalLinksAsLinks) {
    const std::string other = other_file_system();
    if (other.empty()) GTEST_SKIP() << "no second file system to cut across";
    const std::string precious = put("outside/precious.txt", "keep");
    const std::string tree = other + "/tree";
    fs::create_directories(tree + "/sub");
    std::ofstream(tree + "/sub/x.sql") << "x";
    ::chmod((tree + "/sub/x.sql").c_str(), 0751);
    fs::create_symlink(precious, tree + "/link");
    const std::string top_link = other + "/top-link";
    // A link that is itself on the clipboard is treated differently from a link found inside a
    // tree, so the test has one of each.
    fs::create_symlink(precious, top_link);
    const std::string dest = folder("dest");
    on_clipboard({tree, top_link}, true);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failed, std::vector<std::string>{});
    EXPECT_EQ(result->created, (std::vector<std::string>{dest + "/tree", dest + "/top-link"}));
    EXPECT_EQ(read(dest + "/tree/sub/x.sql"), "x");
    // 0751 is an unlikely mode for a newly made file, so a copy that did not carry the permissions
    // over would show.
    EXPECT_EQ(fs::status(dest + "/tree/sub/x.sql").permissions(), static_cast<fs::perms>(0751));
    EXPECT_TRUE(fs::is_symlink(dest + "/tree/link"));
    EXPECT_EQ(fs::read_symlink(dest + "/tree/link"), precious);
    // The link on the clipboard is copied through (it names the file), and the link itself is removed.
    EXPECT_FALSE(fs::is_symlink(dest + "/top-link"));
    EXPECT_EQ(read(dest + "/top-link"), "keep");
    // Both originals lead here, so removing the target of a link instead of the link would lose
    // this file.
    EXPECT_EQ(read(precious), "keep");
}

TEST_F(Paste, TreesWithPipesAndLinkLoopsNeverHang) {
    const std::string dest = folder("dest");
    folder("loops");
    // Neither a nor b ever leads to a real item, and "self" leads back to its own folder. A copy
    // that followed it would go down into loops/self/self without end.
    fs::create_symlink("b", path("loops/a"));
    fs::create_symlink("a", path("loops/b"));
    fs::create_symlink(".", path("loops/self"));
    folder("pipes");
    // Opening a pipe to read waits until somebody opens it to write, and nobody does here, so the
    // kind of the item must be known before it is opened.
    ASSERT_EQ(::mkfifo(path("pipes/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("lone-pipe").c_str(), 0600), 0);
    on_clipboard({path("loops"), path("pipes"), path("lone-pipe")}, false);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->created, (std::vector<std::string>{dest + "/loops"}));
    // The part before the colon is the item from the list. The path after it starts at that item,
    // so it shows where in the tree the copy stopped.
    EXPECT_EQ(result->failed, (std::vector<std::string>{"pipes: pipes/pipe is not a regular file",
                                                        "lone-pipe: lone-pipe is not a regular file"}));
    // Relative targets are copied as text, so within the new folder they lead to the new
    // neighbours.
    EXPECT_EQ(fs::read_symlink(dest + "/loops/a"), "b");
    EXPECT_EQ(fs::read_symlink(dest + "/loops/self"), ".");
    EXPECT_FALSE(there(dest + "/lone-pipe"));
    EXPECT_FALSE(there(dest + "/pipes"));  // the copy that failed at the pipe took back what it made
}

TEST_F(Paste, ACopyThatFailsPartWayLeavesNothingAndTheRetryTakesTheName) {
    // A copy, and a cut to another file system, which copies: both stop at a pipe deep in the tree.
    struct Case {
        std::string what;
        bool cut;
        bool across;
    };
    const Case cases[] = {{"copy", false, false}, {"cut to another file system", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag prints as 0 or 1, which gives each case its own names: "dest-0" and "tree-0"
        // for the copy, "tree-1" for the cut.
        std::string dest = folder("dest-" + std::to_string(c.cut));
        if (c.across) {
            dest = other_file_system();
            // The plain copy is the first case and has been checked by the time this can skip.
            if (dest.empty()) GTEST_SKIP() << "no second file system to cut across";
        }
        const std::string tree = path("tree-" + std::to_string(c.cut));
        const std::string name = fs::path(tree).filename().string();
        put(name + "/a.sql", "a");
        put(name + "/sub/b.sql", "b");
        // The pipe sits beside b.sql, a level down, so the copy has already made folders when it
        // has to stop.
        ASSERT_EQ(::mkfifo((tree + "/sub/pipe").c_str(), 0600), 0);
        ::chmod((tree + "/sub").c_str(), 0555);  // a copied folder that is read-only goes all the same
        on_clipboard({tree}, c.cut);

        const auto failed = paste(dest);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->failed, std::vector<std::string>{name + ": " + name + "/sub/pipe is not a regular file"});
        EXPECT_EQ(failed->created, std::vector<std::string>{});
        EXPECT_FALSE(there(dest + "/" + name));
        EXPECT_EQ(read(tree + "/sub/b.sql"), "b");  // the original is whole
        // Nothing was created, so even the cut keeps its list, and the retry below pastes from
        // that same list.
        EXPECT_EQ(clipboard_.clears, 0);

        ::chmod((tree + "/sub").c_str(), 0755);
        // Taking the pipe out of sub needs write permission on sub, which the line above gives
        // back.
        fs::remove(tree + "/sub/pipe");
        const auto retried = paste(dest);
        ASSERT_TRUE(retried);
        // The plain name, without "(2)", shows that the failed try left nothing behind to hold it.
        EXPECT_EQ(retried->created, std::vector<std::string>{dest + "/" + name});
        EXPECT_EQ(read(dest + "/" + name + "/sub/b.sql"), "b");
        // After the retry a copied tree still stands, and a cut one is gone.
        EXPECT_EQ(there(tree), !c.cut);
    }
}

TEST_F(Paste, AMoveWhoseOriginalStaysIsReportedWhereItNowStands) {
    const std::string dest = other_file_system();
    if (dest.empty()) GTEST_SKIP() << "no second file system to cut across";
    const std::string tree = folder("tree");
    put("tree/a.sql", "a");
    // The file has a folder of its own because the pin may work by locking the parent folder;
    // a.sql beside it is not held.
    const std::string kept = put("tree/kept/k.sql", "k");
    // Must stay alive across the paste, since its destructor lets the file go again.
    const Pinned pin(kept);
    if (!pin.pinned()) GTEST_SKIP() << "no way to make a file impossible to remove here";
    on_clipboard({tree}, true);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    // The same item appears in created and in failed: the copy is complete and stays, and the
    // message says that the original does too.
    EXPECT_EQ(result->created, std::vector<std::string>{dest + "/tree"});
    ASSERT_EQ(result->failed.size(), 1u);
    // The reason inside the brackets is left open, as it can differ between a locked folder and an
    // immutable file.
    EXPECT_TRUE(result->failed[0].starts_with("tree: copied here, but the original couldn't be removed ("))
        << result->failed[0];
    EXPECT_EQ(read(dest + "/tree/a.sql"), "a");
    EXPECT_EQ(read(dest + "/tree/kept/k.sql"), "k");
    EXPECT_EQ(read(kept), "k");
    // The move happened: its list leaves the clipboard, as after any cut that created something.
    EXPECT_EQ(clipboard_.clears, 1);
}

TEST_F(Paste, NamesThatAreNotUtf8ArePastedAsTheyAreAndReportedCarried) {
    const std::string dest = folder("dest");
    // The byte 0xFF does not occur in UTF-8, so these names cannot be handled as valid text.
    put("dest/report\xff.sql", "already here");
    const std::string item = put("src/report\xff.sql", "ff");
    ASSERT_EQ(::mkfifo(path("src/pipe\xff").c_str(), 0600), 0);
    on_clipboard({item, path("src/pipe\xff")}, false);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    // On the disk the byte is kept as it was, and the number still goes before the extension.
    EXPECT_EQ(read(dest + "/report\xff (2).sql"), "ff");
    // Created paths are compared in the form fsio::path_text gives them, while the failure
    // messages below show U+FFFD in place of the bad byte.
    EXPECT_EQ(result->created, std::vector<std::string>{fsio::path_text(dest + "/report\xff (2).sql")});
    EXPECT_EQ(result->failed, std::vector<std::string>{"pipe\xef\xbf\xbd: pipe\xef\xbf\xbd is not a regular file"});
}

TEST_F(Paste, AnItemWithEveryNumberTakenFailsWithNoFreeName) {
    const std::string dest = folder("dest");
    put("dest/n.txt");
    // With "n.txt" itself this takes 9,999 names, the plain one and the numbers 2 to 9999.
    for (int n = 2; n <= 9999; ++n)
        put("dest/" + files::numbered_name("n.txt", n));
    const std::string item = put("src/n.txt", "new");
    on_clipboard({item}, false);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failed, (std::vector<std::string>{"n.txt: no free name"}));
    EXPECT_TRUE(result->created.empty());
    // The last numbered file is still empty, so giving up did not mean writing "new" over it.
    EXPECT_EQ(read(dest + "/n (9999).txt"), "");
}

}  // namespace
}  // namespace qv::test
