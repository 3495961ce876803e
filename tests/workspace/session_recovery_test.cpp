#include "workspace/session_recovery.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "workspace/session_fixture.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace ws = workspace;

using SessionRecovery = SessionTest;

std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// A session.json that does not read says nothing of which buffers are owned: every buffer comes back as a
// dirty tab bound to no file, titled as the file names it where that part reads, and neither the load nor
// the save that replaces the file deletes a buffer. The file is kept as "session.json.bad".
TEST_F(SessionRecovery, AnUnreadableSessionBringsBackEveryBufferAsATab) {
    const std::string tabs = R"({"id":"b","title":"second.sql","filePath":"/q/second.sql"},)"
                             R"({"id":"a","title":"first.sql","dirty":true})";
    struct Case {
        std::string_view name;
        std::string json;
        std::vector<std::string> titles;  // of the tabs, in order
    };
    const std::string latin1 = "select 'caf\xE9'";
    const std::vector<std::string> named = {"second.sql", "first.sql", "recovered-1.sql"};
    const std::vector<std::string> unnamed = {"recovered-1.sql", "recovered-2.sql", "recovered-3.sql"};
    const Case cases[] = {
        {"tabs as an object", R"({"tabs":{"a":{"id":"a","title":"first.sql"}}})", unnamed},
        {"cut short", R"({"sidebarOpen":true,"tabs":[)" + tabs + R"(,{"id":"orph)", named},
        {"a tab id of another type", R"({"tabs":[)" + tabs + R"(,{"id":5,"title":"five.sql"}]})", named},
        {"deep nesting in a later tab", R"({"tabs":[)" + tabs + R"(,{"id":"x","viewState":)" + nested(200) + "}]}",
         named},
        {"deep nesting before the tabs", R"({"layout":)" + nested(200) + R"(,"tabs":[)" + tabs + "]}", unnamed},
        {"a key twice", R"({"tabs":[)" + tabs + R"(],"tabs":[]})", named},
        {"a byte order mark", "\xEF\xBB\xBF{\"tabs\":[]}", unnamed},
        {"not UTF-8 after the tabs", R"({"tabs":[)" + tabs + "]}\xFF", named},
        {"tabs of null", R"({"tabs":null})", unnamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_path());
        put(buffer("a"), "select 'typed in a'");
        put(buffer("b"), "select 'typed in b'");
        put(buffer("orphan"), latin1);  // not UTF-8: decoded as a file is, its bytes set aside
        put(folder() / "notes.txt", "not a buffer");
        store(c.json);

        ::testing::internal::CaptureStderr();
        const ws::RestoredSession restored = load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[store] Failed to "), std::string::npos) << err;
        EXPECT_TRUE(restored.recovered);
        ASSERT_EQ(restored.tabs.size(), 3u);
        std::map<std::string, std::string> texts;
        for (std::size_t i = 0; i < restored.tabs.size(); ++i) {
            const ws::RestoredTab& tab = restored.tabs[i];
            EXPECT_EQ(tab.title, c.titles[i]);
            EXPECT_TRUE(tab.dirty);
            EXPECT_EQ(tab.file_path, std::nullopt);
            EXPECT_EQ(tab.stamp, std::nullopt);
            texts[tab.id] = tab.sql;
        }
        EXPECT_EQ(texts, (std::map<std::string, std::string>{{"a", "select 'typed in a'"},
                                                             {"b", "select 'typed in b'"},
                                                             {"orphan", decode_tab_file(latin1).text}}));
        EXPECT_EQ(restored.active_tab_id, std::nullopt);  // the first tab is shown

        // The first save, whatever it holds, keeps the file's bytes and every buffer.
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(ws::save_session(dir(), {}));
        ::testing::internal::GetCapturedStderr();
        for (std::string_view id : {"a", "b"})
            EXPECT_TRUE(fs::exists(buffer(id))) << id;
        EXPECT_EQ(read(folder() / "orphan.unread.sql"), latin1);
        std::ifstream kept(data_path() / "session.json.bad", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.json);
    }
}

// With no buffer to bring back, an unreadable session starts as a first start; the stale temporary files
// of unfinished buffer writes go as after any load.
TEST_F(SessionRecovery, WithoutBuffersAnUnreadableSessionIsEmpty) {
    put(folder() / "a.sql.tmp", "half a write");
    store("{");
    ::testing::internal::CaptureStderr();
    const ws::RestoredSession restored = load();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(restored.tabs.empty());
    EXPECT_TRUE(restored.recovered);
    EXPECT_FALSE(fs::exists(folder() / "a.sql.tmp"));
}

}  // namespace
}  // namespace qv::test
