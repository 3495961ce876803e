// Folders below a root opened without following a link on the way, by the system's own walk of the
// names and one name at a time: what opens, what is refused, and a folder swapped for a link between two
// opens.
#include "core/fs/folder_chain.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Opened = std::variant<ino_t, int>;  // the folder's inode, or the error number
// A link met at the end or on the way: the system says ELOOP or ENOTDIR, by where and how it walks.
constexpr int kNoFolder = -1;

bool matches(const Opened& got, const Opened& expected) {
    if (expected == Opened(kNoFolder)) return got == Opened(ELOOP) || got == Opened(ENOTDIR);
    return got == expected;
}

class FolderChainTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-chain-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "root/a/b/c");
        fs::create_directories(dir_ / "outside/b/c");
        std::ofstream(dir_ / "root/a/file") << "x";
        fs::create_directory_symlink(dir_ / "outside", dir_ / "root/a/link");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fsio::FolderChain chain() {
        fsio::FolderChain made((dir_ / "root").string());
        if (!GetParam()) made.open_one_name_at_a_time();
        return made;
    }
    // The folder an open gave, or its error number.
    static Opened opened(fsio::FolderChain& chain, const std::vector<std::string_view>& names) {
        auto fd = chain.open(names);
        if (!fd) return fd.error();
        struct stat st {};
        EXPECT_EQ(::fstat(fd->get(), &st), 0);
        return st.st_ino;
    }
    Opened folder(const std::string& rel) const {
        struct stat st {};
        EXPECT_EQ(::lstat((dir_ / rel).c_str(), &st), 0) << rel;
        return st.st_ino;
    }

    fs::path dir_;
};

TEST_P(FolderChainTest, OpensRealFoldersAndRefusesLinksAndNamesNoListingGives) {
    std::vector<std::string_view> deep;
    std::string deep_rel = "root";
    for (int i = 0; i < 40; ++i) {  // deeper than the folders a chain holds
        deep.push_back("d");
        deep_rel += "/d";
    }
    fs::create_directories(dir_ / deep_rel);
    struct Case {
        std::vector<std::string_view> names;
        Opened expected;
    };
    const Case cases[] = {
        {{}, folder("root")},
        {{"a"}, folder("root/a")},
        {{"a", "b", "c"}, folder("root/a/b/c")},
        {{"a", "link"}, kNoFolder},
        {{"a", "link", "b"}, kNoFolder},  // a link on the way, not only at the end
        {{"a", "file"}, ENOTDIR},
        {{"a", "missing"}, ENOENT},
        {{".."}, ENOENT},
        {{"a", ".."}, ENOENT},
        {{"a", ""}, ENOENT},
        {{"a/b"}, ENOENT},
        {deep, folder(deep_rel)},
        {{"a", "b"}, folder("root/a/b")},  // after a deep one and after refusals
    };
    fsio::FolderChain walk = chain();
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.names));
            const Opened got = opened(walk, c.names);
            EXPECT_TRUE(matches(got, c.expected)) << ::testing::PrintToString(got);
        }
    }
}

TEST_P(FolderChainTest, AFolderSwappedForALinkNeverLeadsOutside) {
    fsio::FolderChain walk = chain();
    ASSERT_EQ(opened(walk, {"a", "b"}), folder("root/a/b"));
    // "a" becomes a link to a folder that holds a "b" of its own.
    fs::rename(dir_ / "root/a", dir_ / "root/a.old");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "root/a");
    for (const std::vector<std::string_view>& names :
         {std::vector<std::string_view>{"a", "b"}, std::vector<std::string_view>{"a", "b", "c"}}) {
        SCOPED_TRACE(::testing::PrintToString(names));
        const auto again = opened(walk, names);
        EXPECT_NE(again, folder(names.size() == 2 ? "outside/b" : "outside/b/c"));
        fsio::FolderChain fresh = chain();
        EXPECT_TRUE(matches(opened(fresh, names), kNoFolder));
    }
}

TEST_P(FolderChainTest, TheRootItselfMayBeALink) {
    fs::create_directory_symlink(dir_ / "root/a", dir_ / "to-a");
    fsio::FolderChain walk((dir_ / "to-a").string());
    if (!GetParam()) walk.open_one_name_at_a_time();
    EXPECT_EQ(opened(walk, {"b", "c"}), folder("root/a/b/c"));
    fsio::FolderChain missing((dir_ / "none").string());
    EXPECT_EQ(opened(missing, {}), Opened(ENOENT));
    EXPECT_EQ(opened(missing, {"b"}), Opened(ENOENT));
}

INSTANTIATE_TEST_SUITE_P(Walks, FolderChainTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& walk) {
                             return walk.param ? "BySystem" : "OneNameAtATime";
                         });

}  // namespace
}  // namespace qv::test
