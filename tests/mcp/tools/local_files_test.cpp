// The rule for local files that assistants name: which paths are refused and with what text (the data
// folder, dot names at any depth and through any link, FIFOs and devices never opened, executables never
// replaced), the read cap, writes that replace a file only once it is whole and without execute bits, and
// a folder swapped for a link while files are written and read.
#include "mcp/tools/local_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

namespace stdfs = std::filesystem;

class LocalFiles : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        stdfs::create_directories(data_path());
        stdfs::create_directories(home());
    }
    stdfs::path home() const { return root_ / "home"; }
    mcp::LocalFileRoots roots() const { return {data_path(), home()}; }
    static std::string read_file(const stdfs::path& file) { return TempDataDirTest::read(file); }

    // The refusal's message, or "" when the path was not refused.
    static std::string refusal(const std::expected<void, mcp::LocalFileFailure>& outcome) {
        if (outcome || !outcome.error().refusal) return "";
        EXPECT_EQ(outcome.error().refusal->code, "path_not_allowed");
        EXPECT_FALSE(outcome.error().refusal->hint);
        return outcome.error().refusal->message;
    }
    std::expected<void, mcp::LocalFileFailure> write(const stdfs::path& path,
                                                     mcp::MissingFolders folders = mcp::MissingFolders::Fail) {
        return mcp::write_local_file("save_to", path.string(), "new", roots(), folders);
    }
    std::expected<void, mcp::LocalFileFailure> read(const stdfs::path& path) {
        auto bytes = mcp::read_local_file("body_file", path.string(), roots());
        if (!bytes) return std::unexpected(bytes.error());
        return {};
    }
};

TEST_F(LocalFiles, PathsThatAreRefused) {
    put(home() / ".bashrc", "echo hi");
    stdfs::create_symlink(data_path(), root_ / "to-data");
    stdfs::create_directories(home() / ".config" / "autostart");
    stdfs::create_symlink(home() / ".config", home() / "settings");
    stdfs::create_symlink(home() / ".config" / "autostart" / "new", root_ / "dangling");  // leads nowhere yet
    put(home() / "src" / "repo" / ".git" / "hooks" / "post-checkout", "#!/bin/sh");
    stdfs::create_symlink(home() / "src" / "repo" / ".git" / "hooks", root_ / "hooks");
    put(root_ / "project" / ".vscode" / "tasks.json", "{}");
    // A dot-folder of the home folder kept elsewhere and linked in is judged as what it is.
    stdfs::create_directories(root_ / "dotfiles" / "ssh");
    stdfs::create_symlink(root_ / "dotfiles" / "ssh", home() / ".ssh");
    stdfs::create_directories(root_ / "out");
    put(root_ / "bin" / "deploy", "#!/bin/sh");
    ::chmod((root_ / "bin" / "deploy").c_str(), 0755);
    put(root_ / "bin" / "tool", "#!/bin/sh");
    ::chmod((root_ / "bin" / "tool").c_str(), 0640 | S_IXGRP);
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);

    constexpr auto kDataFolder = "points inside Quorvane's own data folder";
    constexpr auto kHomeDot = "points into a dot-folder of the home folder";
    constexpr auto kDotName = "names a folder or file whose name starts with a dot";
    constexpr auto kNotRegular = "is not a regular file";
    constexpr auto kExecutable = "is an executable file, which assistants may not replace";
    struct Case {
        std::string given;
        std::string save_to;    // the write's refusal, after "`save_to` "; "" when the write is not tried
        std::string body_file;  // the read's refusal, after "`body_file` "; "" when the read is not tried
    };
    const std::vector<Case> cases = {
        {"out/file.json", "must be an absolute path", "must be an absolute path"},
        {(data_path() / "connections.json").string(), kDataFolder, kDataFolder},
        {(root_ / "to-data" / "connections.json").string(), kDataFolder, kDataFolder},
        {(root_ / "out" / ".." / "to-data" / "x").string(), kDataFolder, kDataFolder},
        {data_path().string(), kDataFolder, kDataFolder},
        {(home() / ".bashrc").string(), kHomeDot, kHomeDot},
        {(home() / ".config" / "autostart" / "run.desktop").string(), kHomeDot, kHomeDot},
        {(home() / "settings" / "autostart" / "run.desktop").string(), kHomeDot, kHomeDot},
        {(home() / "new" / ".." / ".ssh" / "id_ed25519").string(), kHomeDot, kHomeDot},
        {(root_ / "dangling" / "run.desktop").string(), kHomeDot, kHomeDot},
        {(root_ / "dotfiles" / "ssh" / "authorized_keys").string(), kHomeDot, kHomeDot},
        {(home() / "src" / "repo" / ".git" / "hooks" / "post-checkout").string(), kDotName, kDotName},
        {(root_ / "hooks" / "pre-commit").string(), kDotName, kDotName},
        {(root_ / "project" / ".vscode" / "tasks.json").string(), kDotName, kDotName},
        {(root_ / "out" / ".env").string(), kDotName, kDotName},
        {(root_ / "missing" / ".git" / "config").string(), kDotName, kDotName},
        {(root_ / "pipe").string(), kNotRegular, kNotRegular},
        {"/dev/null", kNotRegular, ""},
        {"/dev/zero", "", kNotRegular},
        {(root_ / "out").string(), "is a folder, not a file", ""},
        {(root_ / "bin" / "deploy").string(), kExecutable, ""},
        {(root_ / "bin" / "tool").string(), kExecutable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        if (!c.save_to.empty()) {
            EXPECT_EQ(refusal(write(c.given)), "`save_to` " + c.save_to);
            EXPECT_EQ(refusal(write(c.given, mcp::MissingFolders::Create)), "`save_to` " + c.save_to);
            // What the path alone tells is told before anything is fetched for it.
            if (c.save_to != "is a folder, not a file" && c.save_to != kNotRegular && c.save_to != kExecutable) {
                auto allowed = mcp::allowed_local_path("save_to", c.given, roots());
                ASSERT_FALSE(allowed);
                ASSERT_TRUE(allowed.error().refusal);
                EXPECT_EQ(allowed.error().refusal->message, "`save_to` " + c.save_to);
            }
        }
        if (!c.body_file.empty()) {
            EXPECT_EQ(refusal(read(c.given)), "`body_file` " + c.body_file);
        }
    }
    // Nothing refused was written, and no folder was made for it.
    EXPECT_EQ(read_file(home() / ".bashrc"), "echo hi");
    EXPECT_EQ(read_file(root_ / "bin" / "deploy"), "#!/bin/sh");
    EXPECT_TRUE(stdfs::is_empty(home() / ".config" / "autostart"));
    EXPECT_TRUE(stdfs::is_empty(root_ / "dotfiles" / "ssh"));
    EXPECT_FALSE(stdfs::exists(data_path() / "connections.json"));
    EXPECT_FALSE(stdfs::exists(root_ / "missing"));
    EXPECT_EQ(std::distance(stdfs::directory_iterator(root_ / "out"), stdfs::directory_iterator()), 0);
}

TEST_F(LocalFiles, WhatIsAllowed) {
    // A home folder reached through a link; a program may be read, and a file a link names is written.
    stdfs::create_symlink(home(), root_ / "home-link");
    EXPECT_TRUE(write(root_ / "home-link" / "export.zip"));
    EXPECT_EQ(read_file(home() / "export.zip"), "new");
    EXPECT_EQ(refusal(write(root_ / "home-link" / ".profile")),
              "`save_to` points into a dot-folder of the home folder");
    put(root_ / "bin" / "deploy", "#!/bin/sh");
    ::chmod((root_ / "bin" / "deploy").c_str(), 0755);
    EXPECT_TRUE(read(root_ / "bin" / "deploy"));
    put(root_ / "out" / "v2.json", "old");
    stdfs::create_symlink("v2.json", root_ / "out" / "latest.json");
    ASSERT_TRUE(write(root_ / "out" / "latest.json"));
    EXPECT_EQ(read_file(root_ / "out" / "v2.json"), "new");
    EXPECT_TRUE(stdfs::is_symlink(root_ / "out" / "latest.json"));
    // Without a data folder to tell, only the other checks run.
    EXPECT_TRUE(mcp::write_local_file("save_to", (data_path() / "x").string(), "x", {std::nullopt, home()}));
}

// A folder on the path is swapped for a link to a dot-folder of the home folder and back while files
// are written and read through it: each lands in, or comes from, the real folder or is refused.
TEST_F(LocalFiles, AFolderSwappedForALinkWhileFilesAreWrittenNeverLeadsThere) {
    const stdfs::path out = root_ / "work" / "out";
    const stdfs::path secret = home() / ".ssh";
    stdfs::create_directories(out);
    put(out / "key", "public");
    put(secret / "key", "private");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        const stdfs::path real = root_ / "work" / "out.real";
        while (!stop) {
            ::rename(out.c_str(), real.c_str());
            ::symlink(secret.c_str(), out.c_str());
            ::unlink(out.c_str());
            ::rename(real.c_str(), out.c_str());
        }
    });
    int written = 0;
    std::map<std::string, int> reads;  // what came back, and how often
    for (int i = 0; i < 1000; ++i) {
        if (mcp::write_local_file("save_to", (out / ("f" + std::to_string(i))).string(), "x", roots())) ++written;
        if (auto bytes = mcp::read_local_file("local_path", (out / "key").string(), roots())) ++reads[*bytes];
    }
    stop = true;
    swapper.join();
    std::vector<std::string> in_secret;
    for (const auto& entry : stdfs::directory_iterator(secret))
        in_secret.push_back(entry.path().filename().string());
    EXPECT_EQ(in_secret, std::vector<std::string>{"key"});
    EXPECT_EQ(reads.count("private"), 0u);
    EXPECT_GT(written, 0);
    EXPECT_GT(reads["public"], 0);
}

// A hard link is no link the walk can see: the file's other name may be `~/.ssh/id_ed25519` or the data
// folder's settings. A regular file with more than one name is neither read nor replaced; one that has
// only its own name again, a new file and the write's own temporary file are.
TEST_F(LocalFiles, AFileWithMoreThanOneNameIsNeitherReadNorReplaced) {
    put(home() / ".ssh" / "id_ed25519", "private key");
    put(data_path() / "settings.json", "{}");
    put(root_ / "notes" / "a.txt", "notes");
    stdfs::create_directories(root_ / "out");
    const struct {
        stdfs::path original, second_name;
    } links[] = {
        {home() / ".ssh" / "id_ed25519", root_ / "out" / "key"},
        {data_path() / "settings.json", root_ / "out" / "settings.json"},
        {root_ / "notes" / "a.txt", root_ / "out" / "a.txt"},
    };
    constexpr auto kHardLink =
        "is a file with more than one name (a hard link), which assistants may not read or replace";
    for (const auto& link : links) {
        SCOPED_TRACE(link.second_name);
        stdfs::create_hard_link(link.original, link.second_name);
        EXPECT_EQ(refusal(read(link.second_name)), std::string("`body_file` ") + kHardLink);
        auto local = mcp::read_local_file("local_path", link.second_name.string(), roots());
        ASSERT_FALSE(local);
        ASSERT_TRUE(local.error().refusal);
        EXPECT_EQ(local.error().refusal->message, std::string("`local_path` ") + kHardLink);
        EXPECT_EQ(refusal(write(link.second_name)), std::string("`save_to` ") + kHardLink);
    }
    EXPECT_EQ(read_file(home() / ".ssh" / "id_ed25519"), "private key");
    EXPECT_EQ(read_file(data_path() / "settings.json"), "{}");

    stdfs::remove(root_ / "notes" / "a.txt");
    EXPECT_TRUE(read(root_ / "out" / "a.txt"));
    ASSERT_TRUE(write(root_ / "out" / "a.txt"));
    ASSERT_TRUE(write(root_ / "out" / "new.txt"));
    ASSERT_TRUE(write(root_ / "out" / "new.txt"));
    EXPECT_EQ(read_file(root_ / "out" / "new.txt"), "new");
    auto streamed = mcp::begin_local_write("save_to", (root_ / "out" / "streamed.txt").string(), roots());
    ASSERT_TRUE(streamed);
    EXPECT_TRUE(read(streamed->temp_path())) << "the write's own temporary file has one name";
    ASSERT_TRUE(streamed->commit());
    EXPECT_TRUE(read(root_ / "out" / "streamed.txt"));
}

TEST_F(LocalFiles, ReadsStopAtTheCap) {
    const stdfs::path big = root_ / "big.json";
    put(big, "");
    stdfs::resize_file(big, mcp::kMaxLocalReadBytes + 1);
    EXPECT_EQ(refusal(read(big)), "`body_file` is larger than 256 MiB");
    stdfs::resize_file(big, 2);
    EXPECT_TRUE(read(big));
    // What the system refuses comes back as its error number for the tool to word.
    const auto missing = read(root_ / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().refusal);
    EXPECT_EQ(missing.error().error_number, ENOENT);
    EXPECT_EQ(missing.error().system_text(), "No such file or directory (os error 2)");
}

TEST_F(LocalFiles, WritesReplaceWholeFilesAndMakeFoldersOnlyWhenAsked) {
    const stdfs::path target = root_ / "out" / "answer.json";
    put(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(write(target));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(stdfs::status(target).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);

    // A file made executable while the write runs is replaced by one without execute bits.
    auto file = mcp::begin_local_write("save_to", target.string(), roots());
    ASSERT_TRUE(file);
    ::chmod(target.c_str(), 0755 | S_ISUID);
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(
        stdfs::status(target).permissions() & stdfs::perms::mask,
        stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read | stdfs::perms::others_read);

    const stdfs::path deep = root_ / "a" / "b" / "export.zip";
    const auto failed = write(deep);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().refusal);
    EXPECT_EQ(failed.error().error_number, ENOENT);
    EXPECT_TRUE(failed.error().folder.empty());
    EXPECT_FALSE(stdfs::exists(root_ / "a"));

    ASSERT_TRUE(write(deep, mcp::MissingFolders::Create));
    EXPECT_EQ(read_file(deep), "new");

    // A folder that cannot be made names itself.
    put(root_ / "plain", "a file");
    const auto blocked = write(root_ / "plain" / "sub" / "x.zip", mcp::MissingFolders::Create);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().folder, root_ / "plain" / "sub");
    EXPECT_EQ(blocked.error().error_number, ENOTDIR);
    // No temporary file is left beside a target.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(root_ / "out"), stdfs::directory_iterator()), 1);
}

}  // namespace
}  // namespace qv::test
