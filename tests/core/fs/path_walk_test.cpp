// An absolute path walked one folder at a time, links followed by the walk itself: where each path ends
// (links relative and absolute, "..", a trailing "/", a link at the end), what fails and with which
// error, every name a link gives handed to the judge, and folders made only past the judge.
#include "core/fs/path_walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class PathWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-walk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        fs::create_directories(dir_ / "a/b");
        fs::create_directories(dir_ / "outside/b");
        std::ofstream(dir_ / "a/file") << "x";
        fs::create_directory_symlink("../outside", dir_ / "a/rel");
        fs::create_directory_symlink(dir_ / "outside", dir_ / "a/abs");
        fs::create_symlink(dir_ / "outside/new", dir_ / "a/dangling");
        fs::create_symlink("file", dir_ / "a/to-file");
        fs::create_symlink(dir_ / "loop", dir_ / "loop");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A judge that refuses the name `refused_name` and the folder at `refused_folder`, and notes the
    // names it was asked about.
    fsio::WalkJudge judge(std::string refused_name = {}, fs::path refused_folder = {}) {
        return {[this, refused_name](std::string_view, std::string_view name) -> fsio::WalkVerdict {
                    names_.emplace_back(name);
                    if (name == refused_name) return "no " + refused_name;
                    return std::nullopt;
                },
                [refused_folder](const struct stat&, std::string_view path) -> fsio::WalkVerdict {
                    if (!refused_folder.empty() && fs::path(path) == refused_folder) return "not there";
                    return std::nullopt;
                }};
    }
    std::string rel(const fs::path& path) const { return path.lexically_relative(dir_).string(); }

    fs::path dir_;
    std::vector<std::string> names_;
};

TEST_F(PathWalkTest, EndsWhereTheSystemWouldAndFailsAsItWould) {
    struct Case {
        std::string given;     // below the test folder
        std::string folder;    // where it ends, below the test folder; empty for a failure
        std::string name;      // the last name there
        char entry = '-';      // what is there: '-' nothing, 'd' a folder, 'f' a file
        int error_number = 0;  // for a failure
    };
    const std::vector<Case> cases = {
        {"a/b/x", "a/b", "x"},
        {"a/rel/b/x", "outside/b", "x"},
        {"a/abs/b", "outside", "b", 'd'},
        {"a/rel", ".", "outside", 'd'},
        {"a/./b/../file", "a", "file", 'f'},
        {"a/rel/../a/file", "a", "file", 'f'},  // ".." of the folder the link led to
        {"a/to-file", "a", "file", 'f'},
        {"a/dangling", "outside", "new"},
        {"a/b/", "a/b", ""},
        {"a/b/..", "a", ""},
        {"loop/x", "", "", '-', ELOOP},
        {"a/file/x", "", "", '-', ENOTDIR},
        {"a/missing/x", "", "", '-', ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto walked = fsio::walk_path((dir_ / c.given).string(), judge());
        if (c.error_number != 0) {
            ASSERT_FALSE(walked);
            EXPECT_FALSE(walked.error().refusal);
            EXPECT_EQ(walked.error().error_number, c.error_number);
            continue;
        }
        ASSERT_TRUE(walked) << walked.error().error_number;
        EXPECT_EQ(rel(walked->folder_path), c.folder);
        EXPECT_EQ(walked->name, c.name);
        const char entry = !walked->entry ? '-' : S_ISDIR(walked->entry->st_mode) ? 'd' : 'f';
        EXPECT_EQ(entry, c.entry);
        // The descriptor is the folder the path names.
        struct stat held {
        }, named{};
        ASSERT_EQ(::fstat(walked->folder.get(), &held), 0);
        ASSERT_EQ(::stat(walked->folder_path.c_str(), &named), 0);
        EXPECT_EQ(held.st_ino, named.st_ino);
    }
    EXPECT_EQ(fsio::walk_path("relative/x", judge()).error().error_number, EINVAL);
}

TEST_F(PathWalkTest, TheJudgeHearsEveryNameAndStopsTheWalk) {
    // The names a link gives are judged as the walk takes them.
    ASSERT_TRUE(fsio::walk_path((dir_ / "a/rel/b/x").string(), judge()));
    EXPECT_EQ(std::vector<std::string>(names_.end() - 5, names_.end()),
              (std::vector<std::string>{"a", "rel", "outside", "b", "x"}));

    struct Case {
        std::string given;
        std::string refused_name;
        fs::path refused_folder;
    };
    const std::vector<Case> cases = {
        {"a/rel/b/x", "outside", {}},
        {"a/abs/b/x", "", dir_ / "outside/b"},
        {"a/missing/more/x", "x", {}},  // past a missing folder: refused, not missing
        {"a/file/x", "x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto walked = fsio::walk_path((dir_ / c.given).string(), judge(c.refused_name, c.refused_folder));
        ASSERT_FALSE(walked);
        EXPECT_EQ(walked.error().refusal, c.refused_name.empty() ? "not there" : "no " + c.refused_name);
    }
}

TEST_F(PathWalkTest, MakesMissingFoldersOnlyWhenAskedAndOnlyPastTheJudge) {
    EXPECT_EQ(fsio::walk_path((dir_ / "a/n1/n2/x").string(), judge()).error().error_number, ENOENT);
    EXPECT_FALSE(fs::exists(dir_ / "a/n1"));

    auto refused = fsio::walk_path((dir_ / "a/n1/n2/x").string(), judge("n2"), fsio::MissingFolders::Create);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().refusal, "no n2");
    EXPECT_FALSE(fs::exists(dir_ / "a/n1"));  // judged before anything was made

    auto made = fsio::walk_path((dir_ / "a/dangling/n2/x").string(), judge(), fsio::MissingFolders::Create);
    ASSERT_TRUE(made);
    EXPECT_EQ(rel(made->folder_path), "outside/new/n2");
    EXPECT_TRUE(fs::is_directory(dir_ / "outside/new/n2"));

    // A folder that cannot be made names the folder the walk was making its way to.
    auto blocked = fsio::walk_path((dir_ / "a/file/sub/x").string(), judge(), fsio::MissingFolders::Create);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().error_number, ENOTDIR);
    EXPECT_EQ(blocked.error().folder, (dir_ / "a/file/sub").string());
}

}  // namespace
}  // namespace qv::test
