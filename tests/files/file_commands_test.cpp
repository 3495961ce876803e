// The folder listing and the file commands on real temporary folders: the order of a listing, what it
// says of links and odd names, the fixed texts, and the races and links that must never cost data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"
#include "core/unicode/text.hpp"
#include "files/dir_listing.hpp"
#include "files/file_ops.hpp"
#include "temp_folder.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using files::DirEntry;

// Runs the listing and the file commands against a real folder and checks both the answer and what
// is on the disk afterwards. The tests build their files with the helpers of the TempFolderTest
// fixture, call one command, and compare the result with a written-out list, a fixed text or the
// system's text for an errno value. Where the order of a listing depends on how the system
// enumerates the folder, the expected order is worked out from an enumeration made by the test
// itself. The race tests hand the command a callback that makes an item appear while the command
// is under way.
class FileCommands : public TempFolderTest {
protected:
    // Drops the entries of a listing that worked, so that list_dir fits the same table as the
    // commands that answer a plain Status.
    static Status listing(const std::string& folder) {
        if (auto listed = files::list_dir(folder); !listed) return fail(listed.error());
        return {};
    }
    // "name/" for a folder, "name" otherwise, in listing order.
    std::vector<std::string> shown(const std::vector<DirEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name + (e.is_dir ? "/" : ""));
        return out;
    }
};

TEST_F(FileCommands, AListingSortsFoldersFirstThenByLowerCaseNameAndTellsLinksFromFolders) {
    struct Case {
        std::string what;
        // Takes the fixture as an argument, so the lambdas capture nothing; it finds dir_ empty
        // when it runs.
        std::function<void(const FileCommands&)> make;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"folders first, case ignored",
         [](const FileCommands& t) {
             for (auto name : {"b", "A", "C"})
                 t.put(name);
             t.folder("z");
             t.folder("Y");
         },
         {"Y/", "z/", "A", "b", "C"}},
        {"a link to a folder is no folder; a dot folder is listed",
         [](const FileCommands& t) {
             t.folder("target");
             // The listing gives this link no slash and sorts it among the files, after
             // "dangling", although its target is a folder.
             fs::create_directory_symlink(t.path("target"), t.path("link"));
             // The target is never made, so an entry whose target cannot be looked up must still
             // be listed.
             fs::create_symlink(t.path("missing"), t.path("dangling"));
             t.folder(".hidden");
         },
         {".hidden/", "target/", "dangling", "link"}},
        {"a name that begins another comes first; non-ASCII after ASCII, lower-cased fully",
         [](const FileCommands& t) {
             // É and é must fold to the same letter: "éclair" then comes before "éclat" because
             // "i" comes before "t". Folding ASCII alone would compare the bytes C3 89 and C3 A9
             // and turn the two around. The literals are split because the "c" would otherwise be
             // read as a further hex digit.
             for (auto name : {"abc", "ab",
                               "\xC3\x89"
                               "clat",
                               "\xC3\xA9"
                               "clair",
                               "zeta", "Alpha"})
                 t.put(name);
         },
         {"ab", "abc", "Alpha", "zeta",
          "\xC3\xA9"
          "clair",
          "\xC3\x89"
          "clat"}},
        {"a name that is not UTF-8 shows U+FFFD",
         [](const FileCommands& t) { t.put("bad\xFFname"); },
         {"bad\xEF\xBF\xBDname"}},
        {"an empty folder", [](const FileCommands&) {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so what the last one left has to go before the next listing.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        c.make(*this);
        const auto listed = files::list_dir(dir_);
        ASSERT_TRUE(listed) << listed.error();
        EXPECT_EQ(shown(*listed), c.expected);
    }
}

TEST_F(FileCommands, NamesThatDifferOnlyInCaseKeepTheirEnumerationOrder) {
    // Every case form of one word: enough names that an unstable sort would reorder them.
    for (unsigned mask = 0; mask < 64; ++mask) {
        // Bit i of mask puts letter i in upper case: mask 0 is "readme", 1 is "Readme", 63 is
        // "README". All 64 have the same lower-case name and so tie in the sort.
        std::string name = "readme";
        for (unsigned i = 0; i < name.size(); ++i)
            if (mask & (1u << i)) name[i] = static_cast<char>(name[i] - 'a' + 'A');
        put(name);
    }
    // Sorts ahead of all the tied names, so its place is known whatever the enumeration order is.
    put("other");
    // The tie order cannot be written down in advance, as it belongs to the file system. The
    // folder is not changed between this call and list_dir, so both should meet the names in the
    // same order.
    const auto enumerated = fsio::folder_names(dir_);
    ASSERT_TRUE(enumerated);
    std::vector<std::string> expected = {"other"};
    for (const auto& name : *enumerated)
        if (name != "other") expected.push_back(name);

    const auto listed = files::list_dir(dir_);
    ASSERT_TRUE(listed);
    EXPECT_EQ(shown(*listed), expected);
}

TEST_F(FileCommands, ALongListingKeepsTheOrderOfAStableSortOnLowerCaseNames) {
    // Names that agree far past their first bytes, in every case, with and without letters beyond ASCII,
    // some ending where another goes on: the order must be decided by the whole lower-case name.
    const std::vector<std::string> stems = {"quarterly_report_",
                                            "Quarterly_Report_",
                                            "QUARTERLY_REPORT_x",
                                            "quarterly_report",
                                            "\xC3\x89tat_des_comptes_",
                                            "\xC3\xA9TAT_DES_COMPTES_",
                                            "ab",
                                            "AB_",
                                            "zz_\xC3\x84nderung_"};
    // Nine stems with nine tails make 81 names. Pairs such as "a" and "A", or "Ä" and "ä", tie
    // once they are in lower case, and the empty tail makes a name that others go on from.
    const std::vector<std::string> tails = {"", "a", "A", "b", "\xC3\x84", "\xC3\xA4", "a.sql", "A.SQL", "_2"};
    int made = 0;
    for (const auto& stem : stems) {
        for (const auto& tail : tails) {
            // Makes every seventh name a folder, starting with the fourth: 12 of the 81. Seven and
            // nine share no factor, so the folders move from tail to tail and do not all fall on
            // the same one.
            if (made++ % 7 == 3)
                folder(stem + tail);
            else
                put(stem + tail);
        }
    }
    const auto enumerated = fsio::folder_names(dir_);
    ASSERT_TRUE(enumerated);
    std::vector<std::string> expected;
    // A slash cannot occur in a file name, so it can mark the folders here without being mistaken
    // for part of a name.
    for (const auto& name : *enumerated)
        expected.push_back(name + (fs::is_directory(fs::symlink_status(path(name))) ? "/" : ""));
    // The list starts in enumeration order and the sort is stable, so names that tie stay as the
    // folder gave them. That makes this the reference for the listing.
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        if (a.ends_with('/') != b.ends_with('/')) return a.ends_with('/');
        // The mark must not take part in the comparison: "." comes before "/", so "a.sql/" would
        // sort ahead of "a/", while the bare name "a" comes before "a.sql".
        const auto bare = [](const std::string& s) { return s.ends_with('/') ? s.substr(0, s.size() - 1) : s; };
        return unicode::lower_case(bare(a)) < unicode::lower_case(bare(b));
    });

    const auto listed = files::list_dir(dir_);
    ASSERT_TRUE(listed);
    EXPECT_EQ(shown(*listed), expected);
}

TEST_F(FileCommands, EntryPathsJoinTheFolderAsGivenWithOneSlash) {
    put("f.sql");
    for (const std::string& given : {dir_, dir_ + "/", dir_ + "//"}) {
        SCOPED_TRACE(given);
        const auto listed = files::list_dir(given);
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 1u);
        // Slashes that are already there stay as they were given: a folder ending in "//" yields a
        // path with both of them, and one slash is added where there was none.
        const std::string expected = given.ends_with('/') ? given + "f.sql" : given + "/f.sql";
        EXPECT_EQ(listed->front(), (DirEntry{"f.sql", expected, false}));
    }
    // The root already ends in a slash and gets no second one. An empty folder name gives a path
    // from the root, not a relative one.
    EXPECT_EQ(files::join_path("/", "etc"), "/etc");
    EXPECT_EQ(files::join_path("", "x"), "/x");
}

TEST_F(FileCommands, FailuresAreTheSystemErrorTextWithoutThePath) {
    const std::string file = put("plain.txt", "keep");
    const std::string existing = folder("existing");
    const std::string missing = path("missing");
    const std::string in_missing = path("missing/child");
    struct Case {
        std::string what;
        // Held back as a function so that each command runs inside the loop, where the state after
        // it is checked before the next one starts.
        std::function<Status()> run;
        std::string error;
    };
    // The text for a name that is taken from the start. The race test below expects the system's
    // EEXIST text instead, for an item that turns up later.
    const std::string exists_text(files::text::kAlreadyExists);
    // The NUL case needs the explicit length 2 to keep the zero byte in the string. A C call given
    // that path would stop at the zero byte and list dir_ itself, so the command has to refuse it
    // with EINVAL.
    const std::vector<Case> cases = {
        {"list a file", [&] { return listing(file); }, os_error_text(ENOTDIR)},
        {"list a missing path", [&] { return listing(missing); }, os_error_text(ENOENT)},
        {"list a path holding NUL", [&] { return listing(dir_ + std::string("\0x", 2)); }, os_error_text(EINVAL)},
        {"folder over a file", [&] { return files::create_dir(file); }, exists_text},
        {"folder over a folder", [&] { return files::create_dir(existing); }, exists_text},
        {"file over a file", [&] { return files::create_file(file); }, exists_text},
        {"file over a folder", [&] { return files::create_file(existing); }, exists_text},
        {"folder in a missing parent", [&] { return files::create_dir(in_missing); }, os_error_text(ENOENT)},
        {"file in a missing parent", [&] { return files::create_file(in_missing); }, os_error_text(ENOENT)},
        {"rename onto a file", [&] { return files::rename_path(existing, file); }, exists_text},
        {"rename a missing item", [&] { return files::rename_path(missing, path("new")); }, os_error_text(ENOENT)},
        {"delete a file as a folder", [&] { return files::delete_path(file, true); }, os_error_text(ENOTDIR)},
        {"delete a folder as a file", [&] { return files::delete_path(existing, false); }, os_error_text(EISDIR)},
        {"delete a missing item", [&] { return files::delete_path(missing, true); }, os_error_text(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Status result = c.run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        // Checked after each case, because a refused command must leave both items whole and the
        // later cases use them again.
        EXPECT_EQ(read(file), "keep");
        EXPECT_TRUE(fs::is_directory(existing));
    }
}

TEST_F(FileCommands, CreateRenameAndDeleteDoWhatTheySay) {
    ASSERT_TRUE(files::create_dir(path("new")));
    EXPECT_TRUE(fs::is_directory(path("new")));
    ASSERT_TRUE(files::create_file(path("new/empty.sql")));
    EXPECT_EQ(fs::file_size(path("new/empty.sql")), 0u);

    // Names are case-sensitive here: changing only the case is a rename like any other.
    put("Report.sql", "r");
    ASSERT_TRUE(files::rename_path(path("Report.sql"), path("report.sql")));
    EXPECT_EQ(read(path("report.sql")), "r");
    EXPECT_FALSE(there(path("Report.sql")));
    ASSERT_TRUE(files::rename_path(path("new"), path("moved")));
    // The file made inside the folder under its old name must come along with the rename.
    EXPECT_TRUE(fs::exists(path("moved/empty.sql")));

    ASSERT_TRUE(files::delete_path(path("report.sql"), false));
    EXPECT_FALSE(there(path("report.sql")));
    // Two more levels of folders make the delete work its way down before the top one is empty
    // enough to remove.
    put("moved/deep/er/file", "x");
    ASSERT_TRUE(files::delete_path(path("moved"), true));
    EXPECT_FALSE(there(path("moved")));
}

TEST_F(FileCommands, DeletingATreeNeverFollowsALinkOutOfIt) {
    const std::string outside = put("outside/precious.txt", "keep");
    put("tree/sub/a.txt");
    // One link leads to a folder and sits a level down, the other leads to a file and sits at the
    // top. Going through the first would reach precious.txt by way of its folder.
    fs::create_directory_symlink(path("outside"), path("tree/sub/to-outside"));
    fs::create_symlink(path("outside/precious.txt"), path("tree/file-link"));
    ASSERT_TRUE(files::delete_path(path("tree"), true));
    EXPECT_FALSE(there(path("tree")));
    EXPECT_EQ(read(outside), "keep");

    // A link handed in as the folder itself goes, and its target stays.
    fs::create_directory_symlink(path("outside"), path("top-link"));
    ASSERT_TRUE(files::delete_path(path("top-link"), true));
    EXPECT_FALSE(there(path("top-link")));
    EXPECT_EQ(read(outside), "keep");
    // The delete just above took the link away, so it is made again for the second spelling.
    fs::create_directory_symlink(path("outside"), path("top-link"));
    // In a path lookup a trailing slash makes the system follow a link to its folder, so
    // "top-link/" passed on unchanged would mean the outside folder.
    ASSERT_TRUE(files::delete_path(path("top-link/"), true)) << "a trailing slash still names the link";
    EXPECT_EQ(read(outside), "keep");
}

TEST_F(FileCommands, AnItemThatAppearsAfterTheCheckIsNeverEmptiedOrReplaced) {
    const std::string target = path("raced.sql");
    // Plays the other program: it writes a file at the target name while the command is running.
    const auto race_in = [&] { put("raced.sql", "someone else's work"); };

    const Status created = files::race::create_file(target, race_in);
    ASSERT_FALSE(created);
    // The text is that of EEXIST and not the fixed one: the name was free when the command began,
    // and the refusal comes when the file is to be made.
    EXPECT_EQ(created.error(), os_error_text(EEXIST));
    EXPECT_EQ(read(target), "someone else's work");

    // The name has to be free again, or the rename would be refused at once and the callback would
    // prove nothing.
    fs::remove(target);
    const std::string from = put("mine.sql", "mine");
    const Status renamed = files::race::rename_path(from, target, race_in);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), os_error_text(EEXIST));
    EXPECT_EQ(read(target), "someone else's work");
    // A refused rename leaves the source in place too, so neither of the two files is lost.
    EXPECT_EQ(read(from), "mine");

    // A dangling link at the new name is an item too; the file is not made through it.
    fs::remove(target);
    // The target "elsewhere" does not exist, so a plain creating open would follow the link and
    // make the file there.
    fs::create_symlink(path("elsewhere"), target);
    // The link is in place beforehand, so the callback has nothing to do.
    const Status through_link = files::race::create_file(target, [] {});
    ASSERT_FALSE(through_link);
    EXPECT_FALSE(there(path("elsewhere")));
}

TEST_F(FileCommands, RevealAnswersTheSystemErrorTextForAMissingItem) {
    // Stays empty until the completion runs, which tells "no answer" apart from an answer that is
    // an error.
    std::optional<Status> answer;
    files::reveal_in_folder(Completion<void>([&](Status s) { answer = std::move(s); }), path("missing"));
    // Nothing waits between the call and this check, so for a missing item the answer must come
    // before reveal_in_folder returns.
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error(), os_error_text(ENOENT));
}

}  // namespace
}  // namespace qv::test
