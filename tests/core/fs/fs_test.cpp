// The shared file-system pieces: whole regular files up to a cap, what is refused and never opened, the
// names in a folder, and a descriptor that closes itself.
#include "core/fs/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using Kind = fsio::ReadError::Kind;

class FsHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-fs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string path(std::string_view name) const { return (dir_ / name).string(); }
    std::string put(std::string_view name, std::string_view bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    fs::path dir_;
};

TEST_F(FsHelpers, ReadsAWholeRegularFileUpToItsCap) {
    const std::string big(200'000, 'q');  // more than one read's buffer
    put("big", big);
    put("five", "12345");
    put("empty", "");
    fs::create_symlink(path("five"), path("link"));
    struct Case {
        std::string_view what;
        std::string_view name;
        std::uint64_t cap;
        std::optional<std::string> bytes;  // none: too large
    };
    const Case cases[] = {
        {"no cap, several reads", "big", fsio::kNoCap, big},
        {"exactly the cap", "five", 5, "12345"},
        {"one byte over the cap", "five", 4, std::nullopt},
        {"over the cap after several reads", "big", 150'000, std::nullopt},
        {"an empty file under a cap of 0", "empty", 0, ""},
        {"a link is followed", "link", 5, "12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = fsio::read_regular_file(path(c.name), c.cap);
        if (c.bytes) {
            ASSERT_TRUE(read) << static_cast<int>(read.error().kind);
            EXPECT_EQ(*read, *c.bytes);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().kind, Kind::TooLarge);
        }
    }
}

// A file that grows past the cap while it is read is too large, though its size was under the cap.
TEST_F(FsHelpers, CapHoldsAgainstWhatIsAppendedWhileReading) {
    const std::string file = put("growing", std::string(1000, 'a'));
    std::string out;
    const fsio::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    std::ofstream(file, std::ios::binary | std::ios::app) << std::string(1000, 'b');
    EXPECT_EQ(fsio::read_all(fd.get(), out, 1500), 0);
    EXPECT_GT(out.size(), 1500u);  // the caller sees it went past
}

TEST_F(FsHelpers, RefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    struct Case {
        std::string_view what;
        std::string path;
        Kind kind;
        int error_number;
    };
    const Case cases[] = {
        {"missing", path("missing"), Kind::System, ENOENT},
        {"a dangling link", path("dangling"), Kind::System, ENOENT},
        {"a folder, as the system says", path("folder"), Kind::System, EISDIR},
        {"a FIFO", path("pipe"), Kind::NotRegular, 0},
        {"a device", "/dev/null", Kind::NotRegular, 0},
        {"below a file", path("pipe") + "/x", Kind::System, ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = fsio::read_regular_file(c.path, 10);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().error_number, c.error_number);
    }
    if (::geteuid() != 0) {  // root reads a file of mode 000
        const std::string locked = put("locked", "x");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        auto read = fsio::read_regular_file(locked);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, Kind::System);
        EXPECT_EQ(read.error().error_number, EACCES);
    }
}

// Opening a FIFO, even without blocking, would wake a writer waiting on it: the writer stays waiting.
TEST_F(FsHelpers, AFifoIsNeverOpened) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> writer_through = false;
    std::thread writer([&] {
        const fsio::UniqueFd fd(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));  // waits for a reader
        writer_through = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the writer reach its wait

    auto read = fsio::read_regular_file(fifo);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, Kind::NotRegular);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(writer_through.load());

    // Release the writer.
    const fsio::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    writer.join();
    EXPECT_TRUE(writer_through.load());
}

TEST_F(FsHelpers, FolderNamesListEveryEntryButTheDots) {
    put("a.sql", "");
    put(".hidden", "");
    fs::create_directory(path("sub"));
    auto names = fsio::folder_names(dir_.string());
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a.sql", "sub"}));

    EXPECT_EQ(fsio::folder_names(path("missing")).error(), ENOENT);
    EXPECT_EQ(fsio::folder_names(path("a.sql")).error(), ENOTDIR);
    fs::create_directory(path("empty"));
    EXPECT_EQ(fsio::folder_names(path("empty")).value(), std::vector<std::string>{});
}

bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST_F(FsHelpers, AFolderListingGivesEachEntrysOwnTypeAndCanBeTakenAgainFromTheSameDescriptor) {
    put("a.sql", "");
    fs::create_directory(path("sub"));
    fs::create_directory_symlink(path("sub"), path("link"));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    const fsio::UniqueFd fd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<fsio::FolderEntry> entries;
        ASSERT_EQ(fsio::list_folder(fd.get(), entries), 0);
        std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
        ASSERT_EQ(entries.size(), 4u);
        // A link to a folder is a link: the listing never follows it.
        const std::pair<std::string, unsigned char> expected[] = {
            {"a.sql", DT_REG}, {"link", DT_LNK}, {"pipe", DT_FIFO}, {"sub", DT_DIR}};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, expected[i].first);
            EXPECT_EQ(entries[i].type, expected[i].second);
        }
    }
    EXPECT_TRUE(is_open(fd.get()));

    std::vector<fsio::FolderEntry> none;
    EXPECT_EQ(fsio::list_folder(-1, none), EBADF);
}

TEST_F(FsHelpers, AnUnreadFolderIsReadDirectlyAcrossManyBuffersWithTheSameEntries) {
    fs::create_directory(path("many"));
    for (int i = 0; i < 3000; ++i)  // far more than one buffer of entries
        put("many/" + std::string(40, 'n') + std::to_string(i), "");
    fs::create_directory(path("many/sub"));
    fs::create_directory_symlink(path("many/sub"), path("many/link"));
    const fsio::UniqueFd listed(::open(path("many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<fsio::FolderEntry> expected;
    ASSERT_EQ(fsio::list_folder(listed.get(), expected), 0);
    ASSERT_EQ(expected.size(), 3002u);

    const fsio::UniqueFd fresh(::open(path("many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<fsio::FolderEntry> read;
    ASSERT_EQ(fsio::each_entry_of_unread_folder(fresh.get(),
                                                [&](std::string_view name, unsigned char type) {
                                                    read.push_back({std::string(name), type});
                                                }),
              0);
    const auto by_name = [](const auto& x, const auto& y) { return x.name < y.name; };
    std::sort(expected.begin(), expected.end(), by_name);
    std::sort(read.begin(), read.end(), by_name);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, expected[i].name);
        EXPECT_EQ(read[i].type, expected[i].type) << read[i].name;
    }
    EXPECT_EQ(fsio::each_entry_of_unread_folder(-1, [](std::string_view, unsigned char) {}), EBADF);
}

TEST_F(FsHelpers, ADescriptorIsClosedExactlyOnce) {
    const std::string file = put("f", "x");
    int raw = -1;
    {
        const fsio::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        raw = fd.get();
        ASSERT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));

    fsio::UniqueFd first(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    raw = first.get();
    fsio::UniqueFd second = std::move(first);
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved from on purpose
    EXPECT_EQ(second.get(), raw);
    EXPECT_TRUE(is_open(raw));
    EXPECT_EQ(second.close(), 0);
    EXPECT_FALSE(is_open(raw));
    EXPECT_EQ(second.close(), 0);  // nothing left to close

    fsio::UniqueFd kept(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    raw = kept.release();
    kept = fsio::UniqueFd();
    EXPECT_TRUE(is_open(raw));  // given up: the caller closes it
    ::close(raw);
}

}  // namespace
}  // namespace qv::test
