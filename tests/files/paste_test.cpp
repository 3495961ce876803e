// Paste over an in-memory clipboard: free names, cut and copy, items that cannot be pasted, the clearing
// after a cut, and trees that hold what must never be opened or followed.
#include "files/paste.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <optional>
#include <thread>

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
    Result<ClipboardFileList> content = ClipboardFileList{};
    std::optional<std::string> clear_failure;
    int clears = 0;

    void read(Completion<ClipboardFileList> done) override { done(content); }
    void clear(Completion<void> done) override {
        std::thread([this, done] {
            ++clears;
            if (clear_failure) return done(fail(*clear_failure));
            content = ClipboardFileList{};
            done(Status{});
        }).join();
    }
};

class Paste : public TempFolderTest {
protected:
    // Runs the command to its one answer, the item work on a thread of its own.
    Result<PasteResult> paste(const std::string& dest) {
        std::vector<std::thread> workers;
        const Background background{[&](std::function<void()> work) { workers.emplace_back(std::move(work)); }};
        std::promise<Result<PasteResult>> answer;
        int answers = 0;
        files::paste_with(clipboard_, background, dest, Completion<PasteResult>([&](Result<PasteResult> r) {
                              ++answers;
                              answer.set_value(std::move(r));
                          }));
        auto future = answer.get_future();
        auto result = future.get();
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(answers, 1);
        return result;
    }
    void on_clipboard(std::vector<std::string> paths, bool cut) { clipboard_.content = ClipboardFileList{paths, cut}; }

    FakeClipboard clipboard_;
};

TEST(NumberedName, PutsTheNumberBeforeTheLastExtension) {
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
    for (auto name : {"report.sql", ".gitignore", "archive.tar.gz"})
        items.push_back(put(std::string("src/") + name, name));
    items.push_back(folder("src/data"));
    put("src/data/inner.txt", "inner");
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
    ASSERT_TRUE(second);
    EXPECT_EQ(second->created.front(), dest + "/report (3).sql");
    EXPECT_EQ(clipboard_.clears, 0);
    EXPECT_TRUE(there(items.front()));
}

TEST_F(Paste, ItemsThatCannotBePastedAreReportedWhileTheOthersPaste) {
    const std::string dest = folder("tree/dest");
    const std::string tree = path("tree");
    const std::string gone = path("gone.sql");
    const std::string good = put("good.sql", "g");
    on_clipboard({tree, gone, "/", path("tree/dest/.."), dest, good}, false);

    const auto result = paste(dest);
    ASSERT_TRUE(result) << result.error();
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
    EXPECT_EQ(clipboard_.clears, 0);
}

TEST_F(Paste, ACutMovesTheItemsAndThenClearsTheClipboard) {
    const std::string dest = folder("dest");
    const std::string file = put("src/a.sql", "a");
    const std::string tree = put("src/tree/b.sql", "b");
    on_clipboard({file, path("src/tree")}, true);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->created, (std::vector<std::string>{dest + "/a.sql", dest + "/tree"}));
    EXPECT_FALSE(there(file));
    EXPECT_EQ(read(dest + "/tree/b.sql"), "b");
    EXPECT_EQ(clipboard_.clears, 1);
    ASSERT_TRUE(clipboard_.content);
    EXPECT_TRUE(clipboard_.content->paths.empty());

    // A clearing that fails is no failure of the paste.
    const std::string again = put("src/c.sql");
    on_clipboard({again}, true);
    clipboard_.clear_failure = "Couldn't clear the clipboard";
    const auto second = paste(dest);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->created, (std::vector<std::string>{dest + "/c.sql"}));
}

TEST_F(Paste, ACutIntoTheFolderItCameFromChangesNothingAndKeepsTheList) {
    const std::string file = put("src/a.sql", "a");
    on_clipboard({file}, true);
    for (const std::string& dest : {path("src"), path("src/"), path("src/./")}) {
        SCOPED_TRACE(dest);
        const auto result = paste(dest);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, PasteResult{});
        EXPECT_EQ(read(file), "a");
        EXPECT_EQ(clipboard_.clears, 0);
    }
}

TEST_F(Paste, ACutAcrossFileSystemsCopiesThenRemovesTheOriginalLinksAsLinks) {
    const std::string other = make_temp("/dev/shm");
    struct stat here {
    }, there_st{};
    if (other.empty() || ::stat(other.c_str(), &there_st) != 0 || ::stat(dir_.c_str(), &here) != 0 ||
        here.st_dev == there_st.st_dev) {
        if (!other.empty()) fs::remove_all(other);
        GTEST_SKIP() << "no second file system to cut across";
    }
    const std::string precious = put("outside/precious.txt", "keep");
    const std::string tree = other + "/tree";
    fs::create_directories(tree + "/sub");
    std::ofstream(tree + "/sub/x.sql") << "x";
    ::chmod((tree + "/sub/x.sql").c_str(), 0751);
    fs::create_symlink(precious, tree + "/link");
    const std::string top_link = other + "/top-link";
    fs::create_symlink(precious, top_link);
    const std::string dest = folder("dest");
    on_clipboard({tree, top_link}, true);

    const auto result = paste(dest);
    fs::remove_all(other);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failed, std::vector<std::string>{});
    EXPECT_EQ(result->created, (std::vector<std::string>{dest + "/tree", dest + "/top-link"}));
    EXPECT_EQ(read(dest + "/tree/sub/x.sql"), "x");
    EXPECT_EQ(fs::status(dest + "/tree/sub/x.sql").permissions(), static_cast<fs::perms>(0751));
    EXPECT_TRUE(fs::is_symlink(dest + "/tree/link"));
    EXPECT_EQ(fs::read_symlink(dest + "/tree/link"), precious);
    // The link on the clipboard is copied through (it names the file), and the link itself is removed.
    EXPECT_FALSE(fs::is_symlink(dest + "/top-link"));
    EXPECT_EQ(read(dest + "/top-link"), "keep");
    EXPECT_EQ(read(precious), "keep");
}

TEST_F(Paste, TreesWithPipesAndLinkLoopsNeverHang) {
    const std::string dest = folder("dest");
    folder("loops");
    fs::create_symlink("b", path("loops/a"));
    fs::create_symlink("a", path("loops/b"));
    fs::create_symlink(".", path("loops/self"));
    folder("pipes");
    ASSERT_EQ(::mkfifo(path("pipes/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("lone-pipe").c_str(), 0600), 0);
    on_clipboard({path("loops"), path("pipes"), path("lone-pipe")}, false);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->created, (std::vector<std::string>{dest + "/loops"}));
    EXPECT_EQ(result->failed, (std::vector<std::string>{"pipes: pipes/pipe is not a regular file",
                                                        "lone-pipe: lone-pipe is not a regular file"}));
    EXPECT_EQ(fs::read_symlink(dest + "/loops/a"), "b");
    EXPECT_EQ(fs::read_symlink(dest + "/loops/self"), ".");
    EXPECT_FALSE(there(dest + "/lone-pipe"));
}

TEST_F(Paste, AnItemWithEveryNumberTakenFailsWithNoFreeName) {
    const std::string dest = folder("dest");
    put("dest/n.txt");
    for (int n = 2; n <= 9999; ++n)
        put("dest/" + files::numbered_name("n.txt", n));
    const std::string item = put("src/n.txt", "new");
    on_clipboard({item}, false);

    const auto result = paste(dest);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failed, (std::vector<std::string>{"n.txt: no free name"}));
    EXPECT_TRUE(result->created.empty());
    EXPECT_EQ(read(dest + "/n (9999).txt"), "");
}

}  // namespace
}  // namespace qv::test
