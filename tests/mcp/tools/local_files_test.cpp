// The rule for local files that assistants name: which paths are refused and with what text, links that
// would lead into the program's data folder or a dot-folder of the home folder, FIFOs and devices never
// opened, the read cap, and writes that replace a file only once it is whole.
#include "mcp/tools/local_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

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
    stdfs::create_directories(root_ / "out");
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);

    constexpr auto kDataFolder = "points inside Quorvane's own data folder";
    constexpr auto kDotFolder = "points into a dot-folder of the home folder";
    struct Case {
        std::string given;
        std::string save_to;    // the write's refusal, after "`save_to` "
        std::string body_file;  // the read's refusal, after "`body_file` "
    };
    const std::vector<Case> cases = {
        {"out/file.json", "must be an absolute path", "must be an absolute path"},
        {(data_path() / "connections.json").string(), kDataFolder, kDataFolder},
        {(root_ / "to-data" / "connections.json").string(), kDataFolder, kDataFolder},
        {(root_ / "out" / ".." / "to-data" / "x").string(), kDataFolder, kDataFolder},
        {data_path().string(), kDataFolder, kDataFolder},
        {(home() / ".bashrc").string(), kDotFolder, kDotFolder},
        {(home() / ".config" / "autostart" / "run.desktop").string(), kDotFolder, kDotFolder},
        {(home() / "settings" / "autostart" / "run.desktop").string(), kDotFolder, kDotFolder},
        {(home() / "new" / ".." / ".ssh" / "id_ed25519").string(), kDotFolder, kDotFolder},
        {(root_ / "pipe").string(), "", "is not a regular file"},
        {"/dev/zero", "", "is not a regular file"},
        {(root_ / "out").string(), "is a folder, not a file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        if (!c.save_to.empty()) {
            EXPECT_EQ(refusal(write(c.given)), "`save_to` " + c.save_to);
        }
        if (!c.body_file.empty()) {
            EXPECT_EQ(refusal(read(c.given)), "`body_file` " + c.body_file);
        }
    }
    EXPECT_EQ(read(home() / ".bashrc").error().refusal->message, "`body_file` " + std::string(kDotFolder));
    // Nothing refused was written.
    EXPECT_EQ(read_file(home() / ".bashrc"), "echo hi");
    EXPECT_FALSE(stdfs::exists(home() / ".config" / "autostart" / "run.desktop"));
    EXPECT_FALSE(stdfs::exists(data_path() / "connections.json"));
}

TEST_F(LocalFiles, WhatIsAllowed) {
    // A dot name below an ordinary folder of the home folder, and a home folder reached through a link.
    put(home() / "work" / ".env.json", "{}");
    EXPECT_TRUE(read(home() / "work" / ".env.json"));
    stdfs::create_symlink(home(), root_ / "home-link");
    EXPECT_TRUE(write(root_ / "home-link" / "export.zip"));
    EXPECT_EQ(read_file(home() / "export.zip"), "new");
    EXPECT_EQ(refusal(write(root_ / "home-link" / ".profile")),
              "`save_to` points into a dot-folder of the home folder");
    // Without a data folder to tell, only the other checks run.
    EXPECT_TRUE(mcp::write_local_file("save_to", (data_path() / "x").string(), "x", {std::nullopt, home()}));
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
