#include "files/text_files.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>

#include "core/fs/fs.hpp"
#include "core/json/json.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-text-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(std::string_view name) const { return (dir_ / name).string(); }
    void put(std::string_view name, std::string_view bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string bytes(std::string_view name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    template <class T>
    std::string error_json(const std::expected<T, files::TextWriteError>& written) const {
        return written ? "" : json::to_json(written.error(), json::Layout::Compact);
    }

    fs::path dir_;
};

TEST_F(TextFiles, ReadsAndSavesBackByteForByte) {
    const std::string utf16(
        std::string("\xFF\xFE"
                    "S\0E\0L\0\xAC\x20",
                    10));
    put("a.sql", utf16);
    auto read = files::read_text_file(path("a.sql"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "SEL\xE2\x82\xAC");
    EXPECT_EQ(read->encoding, "UTF-16LE");
    ASSERT_TRUE(files::write_text_file(path("a.sql"), read->text, read->encoding, read->stamp));
    EXPECT_EQ(bytes("a.sql"), utf16);
    EXPECT_FALSE(fs::exists(path("a.sql.tmp")));
}

TEST_F(TextFiles, ReadFailuresAreTheSystemsWordsAndNeverWaitOnAFifo) {
    EXPECT_EQ(files::read_text_file(path("missing.sql")).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(files::read_text_file(dir_.string()).error(), "Is a directory (os error 21)");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(files::read_text_file(path("pipe")).error(), "Not a regular file");
}

TEST_F(TextFiles, SavingKeepsTheModeAndTheLinkAndReplacesNothingOnARefusal) {
    put("a.sql", "old");
    ASSERT_EQ(::chmod(path("a.sql").c_str(), 0640), 0);
    fs::create_symlink(path("a.sql"), path("link.sql"));

    ASSERT_TRUE(files::write_text_file(path("link.sql"), "\xC3\xA9", "latin1", std::nullopt));
    EXPECT_TRUE(fs::is_symlink(path("link.sql")));
    EXPECT_EQ(bytes("a.sql"), "\xE9");
    struct stat st {};
    ASSERT_EQ(::stat(path("a.sql").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(error_json(files::write_text_file(path("a.sql"), "\xE4\xB8\xAD", "windows-1252", std::nullopt)),
              "{\"kind\":\"unmappable\",\"encoding\":\"windows-1252\",\"character\":\"\xE4\xB8\xAD\"}");
    EXPECT_EQ(error_json(files::write_text_file(path("a.sql"), "x", "klingon", std::nullopt)),
              R"({"kind":"io","message":"Unknown encoding klingon"})");
    EXPECT_EQ(bytes("a.sql"), "\xE9");

    EXPECT_EQ(error_json(files::write_text_file(path("no/such/dir.sql"), "x", "UTF-8", std::nullopt)),
              R"j({"kind":"io","message":"No such file or directory (os error 2)"})j");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(error_json(files::write_text_file(path("pipe"), "x", "UTF-8", std::nullopt)),
              R"({"kind":"io","message":"Not a regular file"})");
}

// Sets the file's modification time `seconds` later than it is: an edit a moment after the read, which
// the clock's coarse tick could otherwise hide.
void touch_later(const std::string& file, int seconds) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// With the stamp of the version the editor last read, a save goes through only while the file is still
// that version; whatever another program did since stays, and the save answers "changed".
TEST_F(TextFiles, ASaveOverwritesOnlyTheVersionTheEditorLastSaw) {
    // The size of what is there now, which the save would replace: the question before it tells it.
    const auto changed = [](int size) {
        return R"({"kind":"changed","exists":true,"size":)" + std::to_string(size) + "}";
    };
    const std::string kGone = R"({"kind":"changed","exists":false})";
    struct Case {
        std::string_view name;
        std::function<void(const std::string& file)> meanwhile;
        std::string error;                // "" when saved
        std::optional<std::string> left;  // the file's bytes afterwards; none when there is no file
    };
    const Case cases[] = {
        {"nothing happened", [](auto&) {}, "", "new text"},
        {"a change of mode alone", [](auto& f) { ::chmod(f.c_str(), 0600); }, "", "new text"},
        {"rewritten in place, same size",
         [](auto& f) {
             std::ofstream(f, std::ios::binary | std::ios::in) << "OLD";
             touch_later(f, 5);
         },
         changed(3), "OLD"},
        {"grown in place", [](auto& f) { std::ofstream(f, std::ios::binary | std::ios::app) << " and more"; },
         changed(12), "old and more"},
        {"replaced through a temporary file, as editors save",
         [](auto& f) {
             std::ofstream(f + ".tmp", std::ios::binary) << "its";
             fs::rename(f + ".tmp", f);
         },
         changed(3), "its"},
        {"deleted", [](auto& f) { fs::remove(f); }, kGone, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("q.sql", "old");
        auto read = files::read_text_file(path("q.sql"));
        ASSERT_TRUE(read);
        c.meanwhile(path("q.sql"));
        EXPECT_EQ(error_json(files::write_text_file(path("q.sql"), "new text", "UTF-8", read->stamp)), c.error);
        EXPECT_EQ(fs::exists(path("q.sql")) ? std::optional(bytes("q.sql")) : std::nullopt, c.left);
        fs::remove(path("q.sql"));
    }

    // The encoding is checked first: a text the file cannot hold is told before any change on disk.
    put("q.sql", "old");
    auto read = files::read_text_file(path("q.sql"));
    ASSERT_TRUE(read);
    fs::remove(path("q.sql"));
    EXPECT_EQ(error_json(files::write_text_file(path("q.sql"), "\xE4\xB8\xAD", "latin1", read->stamp)),
              "{\"kind\":\"unmappable\",\"encoding\":\"windows-1252\",\"character\":\"\xE4\xB8\xAD\"}");
    // "No file" is a version too: one that appeared since is not overwritten unasked.
    EXPECT_TRUE(files::write_text_file(path("q.sql"), "mine", "UTF-8", std::string(fsio::kNoFileStamp)));
    EXPECT_EQ(error_json(files::write_text_file(path("q.sql"), "again", "UTF-8", std::string(fsio::kNoFileStamp))),
              changed(4));
    EXPECT_EQ(bytes("q.sql"), "mine");
}

// Each save answers the stamp of what it wrote, so the editor's next save goes through; a rename keeps
// the stamp, and a save without one (the person chose to overwrite) writes whatever is there.
TEST_F(TextFiles, TheStampFollowsTheEditorsOwnSaves) {
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "saved in place (a second hard link)" : "replaced through a temporary file");
        const fs::path folder = dir_ / (in_place ? "linked" : "plain");
        fs::create_directory(folder);
        const std::string file = (folder / "q.sql").string();
        std::ofstream(file, std::ios::binary) << "v0";
        if (in_place) fs::create_hard_link(file, folder / "other-name.sql");

        auto read = files::read_text_file(file);
        ASSERT_TRUE(read);
        auto first = files::write_text_file(file, "v1", "UTF-8", read->stamp);
        ASSERT_TRUE(first) << error_json(first);
        EXPECT_EQ(*first, fsio::stamp_at(file));
        touch_later(file, 0);  // the same time again: still the version saved
        auto second = files::write_text_file(file, "v2 longer", "UTF-8", *first);
        ASSERT_TRUE(second) << error_json(second);

        const std::string moved = (folder / "moved.sql").string();
        fs::rename(file, moved);
        auto third = files::write_text_file(moved, "v3", "UTF-8", *second);
        ASSERT_TRUE(third) << error_json(third);

        touch_later(moved, 7);
        EXPECT_EQ(error_json(files::write_text_file(moved, "v4", "UTF-8", *third)),
                  R"({"kind":"changed","exists":true,"size":2})");
        EXPECT_TRUE(files::write_text_file(moved, "v4", "UTF-8", std::nullopt));
        std::ifstream in(moved, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "v4");
    }
}

// Saves in a child process that runs as `uid` (root only) and gives the save's outcome: "" or the error.
std::string save_as(uid_t uid, const std::string& path, std::string_view contents) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        auto saved = files::write_text_file(path, contents, "UTF-8", std::nullopt);
        const std::string said = saved ? "" : saved.error().message;
        if (::write(out[1], said.data(), said.size()) < 0) ::_exit(3);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return said;
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Only a plain file of the user's is replaced through a temporary file; every other file is saved in
// place and keeps its links, owner, group and mode. As root, the cases of another user run in a child
// that becomes that user.
TEST_F(TextFiles, APlainFileIsReplacedAndEveryOtherFileIsSavedInPlace) {
    constexpr uid_t kOther = 4242;
    constexpr gid_t kOtherGroup = 4343;
    const bool root = ::geteuid() == 0;
    const mode_t old_umask = ::umask(022);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // the other user must reach the folders below
    // The save's outcome: "" or the error's message.
    auto save = [&](const std::string& file, std::string_view text, bool as_other) -> std::string {
        if (as_other) return save_as(kOther, file, text);
        auto saved = files::write_text_file(file, text, "UTF-8", std::nullopt);
        return saved ? "" : saved.error().message;
    };

    struct Case {
        std::string_view name;
        std::function<void(const fs::path& folder, const std::string& file)> prepare;
        bool in_place;
        bool as_other = false;  // saved by another user (root only: in a child)
        bool needs_root = false;
    };
    const Case cases[] = {
        // The umask would have narrowed 0664: the mode is kept whole.
        {"a plain file of the user's", [](auto&, auto& f) { ::chmod(f.c_str(), 0664); }, false},
        {"a file with a second hard link", [](auto& d, auto& f) { fs::create_hard_link(f, d / "other-name.sql"); },
         true},
        {"a file owned by another user", [&](auto&, auto& f) { ::chown(f.c_str(), kOther, kOther); }, true, false,
         true},
        {"a file of a group the user is not in", [&](auto&, auto& f) { ::chown(f.c_str(), ::geteuid(), kOtherGroup); },
         true, false, true},
        // The folder stays root's (or, run as a user, loses its write bit); the file is the user's.
        {"a writable file in a folder the user cannot write",
         [&](auto& d, auto& f) {
             if (root) {
                 ::chown(f.c_str(), kOther, kOther);
             } else {
                 ::chmod(d.c_str(), 0555);
             }
         },
         true, root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            std::cout << "not shown without root (a file cannot be given away): " << c.name << "\n";
            continue;
        }
        const fs::path folder = dir_ / std::string(c.name);
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0755);
        const std::string file = (folder / "q.sql").string();
        std::ofstream(file, std::ios::binary) << "old text";
        ::chmod(file.c_str(), 0644);
        c.prepare(folder, file);
        const struct stat before = stat_of(file);
        const auto names = names_in(folder);

        const std::string text = "select \xE2\x82\xAC from dual";
        EXPECT_EQ(save(file, text, c.as_other), "");
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        const struct stat after = stat_of(file);
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(names_in(folder), names);  // no temporary file left
        if (before.st_nlink > 1) {           // the other name shows the new text too
            std::ifstream other(folder / "other-name.sql", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), text);
        }
    }

    // In a folder the user cannot write, a file the user cannot write either is refused and stays.
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    const std::string file = (locked / "q.sql").string();
    std::ofstream(file, std::ios::binary) << "old text";
    ::chmod(file.c_str(), 0444);
    if (root) {
        ::chown(file.c_str(), kOther, kOther);
    } else {
        ::chmod(locked.c_str(), 0555);
    }
    EXPECT_EQ(save(file, "new", root), "Permission denied (os error 13)");
    ::chmod(locked.c_str(), 0755);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old text");
    EXPECT_EQ(names_in(locked), std::set<std::string>{"q.sql"});

    // A new file is made through a temporary file, with the usual mode.
    ASSERT_TRUE(files::write_text_file(path("new.sql"), "x", "UTF-8", std::nullopt));
    EXPECT_EQ(stat_of(path("new.sql")).st_mode & 07777, 0644u);
    ::umask(old_umask);
}

}  // namespace
}  // namespace qv::test
