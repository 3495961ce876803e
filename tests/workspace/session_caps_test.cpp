// Every read of the restore has a cap: a buffer or a session.json over it is never read, nor copied, and
// nothing of it is lost. The large files here are sparse: they take no room on disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>

#include "core/fs/fs.hpp"
#include "workspace/session_fixture.hpp"
#include "workspace/session_recovery.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace ws = workspace;

using SessionCaps = SessionTest;

constexpr std::uintmax_t kOverCap = ws::kRestoreReadLimit + 1;

// A file of `size` bytes of which nothing is written.
void sparse(const fs::path& file, std::uintmax_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).flush();
    fs::resize_file(file, size);
}

ino_t inode_of(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The session the page saves with one tab.
ws::Session one_tab(std::string id, std::string title, bool dirty) {
    ws::Session session;
    ws::SessionTab tab;
    tab.id = std::move(id);
    tab.title = std::move(title);
    tab.dirty = dirty;
    session.tabs.push_back(std::move(tab));
    return session;
}

std::string unread_buffer_reason(const fs::path& aside) {
    return "Not read at start: its unsaved text was larger than 64 MiB. It is kept in " + aside.string() + ".";
}

// A tab whose own text is too large to read comes back empty and clean, saying where its text is kept: the
// buffer is renamed aside, where no load, save or pruning touches it. A tab bound to a file then names no
// version of it, so a save asks before replacing it. A clean tab whose file reads takes the file's text, as
// ever: its buffer was only a copy of the file.
TEST_F(SessionCaps, ABufferTooLargeToReadComesBackAsAnUnreadTabAndIsKeptAside) {
    struct Case {
        std::string_view name;
        std::string tab;  // the stored tab's keys besides id and title; FILE is the tab's file
        bool file;        // its file is on disk, small
        std::string_view sql;
        std::optional<std::string> stamp;  // "now": the file's stamp as found
        bool aside;
    };
    const Case cases[] = {
        {"dirty, bound to a file that reads", R"("dirty":true,"filePath":"FILE")", true, "", "none", true},
        {"dirty, its file gone", R"("dirty":true,"filePath":"FILE")", false, "", "none", true},
        {"dirty, without a file", R"("dirty":true)", false, "", std::nullopt, true},
        {"clean, without a file", R"("dirty":false)", false, "", std::nullopt, true},
        {"clean, its file gone", R"("filePath":"FILE")", false, "", "none", true},
        {"clean, its file reads", R"("filePath":"FILE")", true, "select 1", "now", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_path());
        fs::remove(file("q.sql"));
        if (c.file) put(file("q.sql"), "select 1");
        sparse(buffer("t1"), kOverCap);
        put(buffer("t2"), "select 2");
        std::string tab(c.tab);
        if (auto at = tab.find("FILE"); at != std::string::npos) tab.replace(at, 4, file("q.sql").string());
        store(R"({"tabs":[{"id":"t1","title":"big.sql",)" + tab +
              R"(},{"id":"t2","title":"small.sql","dirty":true}]})");

        const ws::RestoredSession restored = load();
        ASSERT_EQ(restored.tabs.size(), 2u);
        const ws::RestoredTab& big = restored.tabs[0];
        const fs::path aside = folder() / "t1.unread.sql";
        EXPECT_TRUE(big.sql == c.sql) << big.sql.size() << " bytes";  // a text read whole is not printed
        EXPECT_FALSE(big.dirty);
        EXPECT_FALSE(big.detached);
        EXPECT_EQ(big.stamp, c.stamp == "now" ? fsio::stamp_at(file("q.sql").string()) : c.stamp);
        EXPECT_EQ(big.unread, c.aside ? std::optional(unread_buffer_reason(aside)) : std::nullopt);
        EXPECT_EQ(restored.tabs[1].sql, "select 2");
        if (!c.aside) {
            EXPECT_EQ(fs::file_size(buffer("t1")), kOverCap);
            continue;
        }
        EXPECT_FALSE(fs::exists(buffer("t1")));
        EXPECT_EQ(fs::file_size(aside), kOverCap);
        // The saves that follow, with the tab and after it is closed, leave it where it is.
        ASSERT_TRUE(ws::save_tab_buffer(dir(), "t1", "", true));
        ASSERT_TRUE(ws::save_session(dir(), one_tab("t1", "big.sql", false)));
        ASSERT_TRUE(ws::save_session(dir(), {}));
        EXPECT_EQ(fs::file_size(aside), kOverCap);
        // Too large again at a later start: set aside beside the first.
        sparse(buffer("t1"), kOverCap);
        store(R"({"tabs":[{"id":"t1","title":"big.sql",)" + tab + "}]}");
        EXPECT_EQ(load().tabs.at(0).unread, unread_buffer_reason(folder() / "t1.unread-2.sql"));
        EXPECT_EQ(fs::file_size(aside), kOverCap);
        EXPECT_EQ(fs::file_size(folder() / "t1.unread-2.sql"), kOverCap);
    }
}

// The recovery of an unreadable session.json reads each buffer through the same cap: one too large comes
// back as an empty tab that says where its text is kept.
TEST_F(SessionCaps, ABufferTooLargeForTheRecoveryIsKeptAside) {
    put(buffer("a"), "select 'a'");
    sparse(buffer("big"), kOverCap);
    store(R"({"tabs":[{"id":"big","title":"big.sql"},{"id":"a","title":"a.sql"},)");
    ::testing::internal::CaptureStderr();
    const ws::RestoredSession restored = load();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(restored.recovered);
    ASSERT_EQ(restored.tabs.size(), 2u);
    EXPECT_EQ(std::tuple(restored.tabs[0].title, restored.tabs[0].sql.size(), restored.tabs[0].dirty,
                         restored.tabs[0].unread),
              std::tuple(std::string("big.sql"), std::size_t{0}, false,
                         std::optional(unread_buffer_reason(folder() / "big.unread.sql"))));
    EXPECT_EQ(std::tuple(restored.tabs[1].title, restored.tabs[1].sql, restored.tabs[1].dirty),
              std::tuple(std::string("a.sql"), std::string("select 'a'"), true));
    EXPECT_EQ(fs::file_size(folder() / "big.unread.sql"), kOverCap);
}

// A session.json too large to read counts as unreadable: every buffer comes back, and the save that
// replaces it keeps it as "session.json.bad" through a second name (the same file, nothing copied), over an
// older copy; no buffer goes with that save. A later small unreadable file is kept by its bytes again.
TEST_F(SessionCaps, ASessionFileTooLargeToReadIsSetAsideNotCopied) {
    const fs::path record = data_path() / "session.json";
    const fs::path bad = data_path() / "session.json.bad";
    sparse(record, kOverCap);
    put(bad, "an older unreadable session");
    put(buffer("a"), "select 'a'");
    put(buffer("b"), "select 'b'");
    const ino_t big = inode_of(record);

    ::testing::internal::CaptureStderr();
    const ws::RestoredSession restored = load();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[store] Failed to read " + record.string() + ": larger than " +
                       std::to_string(ws::kRestoreReadLimit) + " bytes — using defaults\n");
    EXPECT_TRUE(restored.recovered);
    ASSERT_EQ(restored.tabs.size(), 2u);
    EXPECT_EQ(restored.tabs[0].sql, "select 'a'");
    EXPECT_EQ(std::tuple(inode_of(record), fs::file_size(record)), std::tuple(big, kOverCap));  // a read writes nothing

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ws::save_session(dir(), one_tab("a", "recovered-1.sql", true)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[store] Replacing the unreadable " + record.string() +
                                                            "; its old content is kept as " + bad.string() + "\n");
    EXPECT_EQ(std::tuple(inode_of(bad), fs::file_size(bad)), std::tuple(big, kOverCap));
    EXPECT_FALSE(fs::exists(data_path() / "session.json.bad.tmp"));
    EXPECT_NE(inode_of(record), big);
    EXPECT_TRUE(fs::exists(buffer("b")));  // the save that replaced it prunes nothing
    EXPECT_EQ(load().tabs.size(), 1u);

    store("{");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ws::save_session(dir(), {}));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read(bad), "{");
}

// The peak of the process's resident memory, in KiB.
long peak_kib() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// No file is read to find out it is too large: a start over half a GiB of session.json, buffers and a tab's
// file keeps the process's memory where it was.
TEST_F(SessionCaps, AStartOverLargeFilesReadsNoneOfThem) {
    constexpr std::uintmax_t kLarge = std::uintmax_t{512} << 20;
    sparse(buffer("dirty"), kLarge);
    sparse(buffer("new"), kLarge);
    sparse(file("big.log"), kLarge);
    store(R"({"tabs":[{"id":"dirty","title":"a.sql","dirty":true,"filePath":")" + file("a.sql").string() +
          R"("},{"id":"new","title":"new.sql"},{"id":"log","title":"big.log","filePath":")" + file("big.log").string() +
          R"("}]})");
    const long before = peak_kib();
    EXPECT_EQ(load().tabs.size(), 3u);
    sparse(data_path() / "session.json", kLarge);
    sparse(buffer("other"), kLarge);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load().tabs.size(), 1u);  // the recovery finds the one buffer not set aside before
    ::testing::internal::GetCapturedStderr();
    EXPECT_LT(peak_kib() - before, 64 * 1024);
}

}  // namespace
}  // namespace qv::test
