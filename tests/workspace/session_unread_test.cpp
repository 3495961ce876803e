// A buffer a start did not read whole (not UTF-8, over the cap, over the start's budget) is never written
// over: it is set aside before any save can reach its name, or held where it is, and its tab says why and
// where at every start until the tab is saved to a file or closed. Large files here are sparse.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/fs/fs.hpp"
#include "workspace/session_fixture.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace ws = workspace;

using SessionUnread = SessionTest;

constexpr std::uintmax_t kMiB = 1 << 20;

void sparse(const fs::path& file, std::uintmax_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).flush();
    fs::resize_file(file, size);
}

std::string notice(std::string_view why, const fs::path& where) {
    return "Not read at start: " + std::string(why) + ". It is kept in " + where.string() + ".";
}
constexpr std::string_view kNotUtf8 = "its unsaved text was not UTF-8 (the tab shows it converted)";
constexpr std::string_view kTooLarge = "its unsaved text was larger than 64 MiB";
constexpr std::string_view kOverBudget =
    "its unsaved text did not fit in the 256 MiB that a start reads of all tabs together";

// 42 KB of SQL with one Latin-1 byte in it: a hand edit, or another program's.
std::string latin1_sql() {
    std::string sql;
    while (sql.size() < 42'000)
        sql += "select 'row " + std::to_string(sql.size()) + "' from dual;\n";
    return sql + "-- caf\xe9\n";
}

// The session record the page saves back for one restored tab, with what it was told to keep.
std::string page_record(const ws::RestoredTab& tab) {
    std::string set_aside;
    for (const ws::SetAside& aside : tab.set_aside) {
        set_aside += std::string(set_aside.empty() ? "" : ",") + R"({"reason":")" + aside.reason + R"(","path":")" +
                     aside.path + R"(","inPlace":)" + (aside.in_place ? "true" : "false") + "}";
    }
    const std::string file = tab.file_path ? "\"" + *tab.file_path + "\"" : "null";
    return R"({"tabs":[{"id":")" + tab.id + R"(","title":")" + tab.title + R"(","filePath":)" + file + R"(,"dirty":)" +
           (tab.dirty ? "true" : "false") + R"(,"unread":)" + (tab.unread ? "true" : "false") + R"(,"setAside":[)" +
           set_aside + "]}]}";
}

TEST_F(SessionUnread, ABufferNotReadWholeIsSetAsideAndItsTabSaysWhyAndWhere) {
    struct Case {
        std::string_view name;
        std::string tab;   // the stored tab's keys besides id and title; FILE is the tab's file, on disk
        bool over_cap;     // the buffer is over the cap (sparse), else latin1_sql()
        bool names_taken;  // "<id>.unread.sql" and "-2" to "-100" are taken
        std::string_view why;
        bool converted;  // the tab shows the buffer converted, else nothing
        bool dirty;
    };
    const Case cases[] = {
        {"not UTF-8, dirty, without a file", R"("dirty":true)", false, false, kNotUtf8, true, true},
        {"not UTF-8, dirty, its file reads", R"("dirty":true,"filePath":"FILE")", false, false, kNotUtf8, true, true},
        {"not UTF-8, clean, without a file", R"("dirty":false)", false, false, kNotUtf8, true, false},
        {"not UTF-8, names taken", R"("dirty":true)", false, true, kNotUtf8, true, true},
        {"over the cap, names taken", R"("dirty":true)", true, true, kTooLarge, false, false},
    };
    const std::regex random_name(R"(t1\.unread-[0-9a-f]{32}\.sql)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_path());
        put(file("q.sql"), "select 1");
        if (c.over_cap) {
            sparse(buffer("t1"), ws::kRestoreReadLimit + 1);
        } else {
            put(buffer("t1"), latin1_sql());
        }
        if (c.names_taken) {
            put(folder() / "t1.unread.sql", "older");
            for (int n = 2; n <= 100; ++n)
                put(folder() / ("t1.unread-" + std::to_string(n) + ".sql"), "older");
        }
        std::string tab(c.tab);
        if (auto at = tab.find("FILE"); at != std::string::npos) tab.replace(at, 4, file("q.sql").string());
        store(R"({"tabs":[{"id":"t1","title":"a.sql",)" + tab + "}]}");

        const ws::RestoredSession restored = load();
        ASSERT_EQ(restored.tabs.size(), 1u);
        const ws::RestoredTab& t1 = restored.tabs[0];
        ASSERT_EQ(t1.set_aside.size(), 1u);
        const fs::path aside = t1.set_aside[0].path;
        EXPECT_EQ(aside.parent_path(), folder());
        if (c.names_taken) {
            EXPECT_TRUE(std::regex_match(aside.filename().string(), random_name)) << aside;
        } else {
            EXPECT_EQ(aside.filename(), "t1.unread.sql");
        }
        EXPECT_EQ(t1.unread, notice(c.why, aside));
        EXPECT_EQ(t1.sql.size(), c.converted ? latin1_sql().size() + 1 : 0);
        if (c.converted) {
            EXPECT_TRUE(t1.sql.ends_with("-- caf\xc3\xa9\n"));
        }
        EXPECT_EQ(t1.dirty, c.dirty);
        EXPECT_FALSE(fs::exists(buffer("t1")));

        // The page's saves with the tab, then without it: the text set aside stays as it was.
        ASSERT_TRUE(ws::save_tab_buffer(dir(), "t1", t1.sql + "typed", true));
        ASSERT_TRUE(ws::save_session(dir(), *argument(page_record(t1))));
        ASSERT_TRUE(ws::save_session(dir(), {}));
        if (c.over_cap) {
            EXPECT_EQ(fs::file_size(aside), ws::kRestoreReadLimit + 1);
        } else {
            EXPECT_EQ(read(aside), latin1_sql());
        }
        if (c.names_taken) {
            EXPECT_EQ(read(folder() / "t1.unread-100.sql"), "older");
        }
    }
}

// The buffers of one start are read up to a total: the one that would pass it is set aside as one over
// the cap is, and a smaller one after it still fits. Five buffers of 63 MiB: the fifth does not fit.
TEST_F(SessionUnread, BuffersPastTheStartsBudgetAreSetAside) {
    std::string tabs;
    for (char id = 'a'; id <= 'e'; ++id) {
        sparse(buffer(std::string(1, id)), 63 * kMiB);
        tabs += R"({"id":")" + std::string(1, id) + R"(","title":"x.sql","dirty":true},)";
    }
    put(buffer("f"), "select 6");
    store(R"({"tabs":[)" + tabs + R"({"id":"f","title":"f.sql","dirty":true}]})");

    const ws::RestoredSession restored = load();
    ASSERT_EQ(restored.tabs.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::tuple(restored.tabs[i].sql.size(), restored.tabs[i].unread.has_value()),
                  std::tuple(std::size_t{63 * kMiB}, false));
    }
    EXPECT_EQ(restored.tabs[4].unread, notice(kOverBudget, folder() / "e.unread.sql"));
    EXPECT_EQ(std::tuple(restored.tabs[4].sql, restored.tabs[4].dirty), std::tuple(std::string(), false));
    EXPECT_EQ(fs::file_size(folder() / "e.unread.sql"), 63 * kMiB);
    EXPECT_EQ(restored.tabs[5].sql, "select 6");
}

// The set-aside text is named at every start until its tab is saved to a file or closed, whatever the tab
// holds by then, and never as its file being too large. A tab bound to a file that reads shows the file.
TEST_F(SessionUnread, TheSetAsideTextIsNamedAtEveryStart) {
    put(file("q.sql"), "select 1");
    sparse(buffer("t1"), ws::kRestoreReadLimit + 1);
    store(R"({"tabs":[{"id":"t1","title":"q.sql","dirty":true,"filePath":")" + file("q.sql").string() + "\"}]}");
    const ws::RestoredTab first = load().tabs.at(0);
    const std::string named = notice(kTooLarge, folder() / "t1.unread.sql");
    ASSERT_EQ(first.unread, named);

    struct Later {
        std::string_view name;
        bool dirty;  // typed into since: its buffer holds the text
        std::string_view sql;
    };
    const Later later[] = {{"left as it came back", false, "select 1"}, {"typed into", true, "typed"}};
    for (const Later& l : later) {
        SCOPED_TRACE(l.name);
        ws::RestoredTab tab = first;
        tab.dirty = l.dirty;
        ASSERT_TRUE(ws::save_tab_buffer(dir(), "t1", "typed", true));
        ASSERT_TRUE(ws::save_session(dir(), *argument(page_record(tab))));
        for (int start = 0; start < 2; ++start) {
            const ws::RestoredTab again = load().tabs.at(0);
            EXPECT_EQ(std::tuple(again.sql, again.unread), std::tuple(std::string(l.sql), std::optional(named)));
        }
    }
    // Saved to a file, the page keeps no mark: nothing is named any more.
    ws::RestoredTab saved = first;
    saved.set_aside.clear();
    saved.unread.reset();
    ASSERT_TRUE(ws::save_session(dir(), *argument(page_record(saved))));
    EXPECT_EQ(load().tabs.at(0).unread, std::nullopt);
}

// What a session.json holds of set-aside texts: written before they were kept, of another type, or with
// a reason a later version wrote.
TEST_F(SessionUnread, StoredSetAsideTextsReadAsFarAsTheyCan) {
    struct Case {
        std::string_view name;
        std::string_view keys;
        std::optional<std::string> unread;
    };
    const Case cases[] = {
        {"written before", "", std::nullopt},
        {"not a list", R"(,"setAside":"yes")", std::nullopt},
        {"one entry without its path", R"(,"setAside":[{"reason":"tooLarge"},{"reason":"notUtf8","path":"/k"}])",
         notice(kNotUtf8, "/k")},
        {"a later reason", R"(,"setAside":[{"reason":"later","path":"/k"}])",
         notice("its unsaved text was not read", "/k")},
        {"held in place, its buffer read whole now",
         R"(,"setAside":[{"reason":"tooLarge","path":"/k","inPlace":true}])", std::nullopt},
        {"held in place and one set aside",
         R"(,"setAside":[{"reason":"tooLarge","path":"/k","inPlace":true},)"
         R"({"reason":"overBudget","path":"/j"}])",
         notice(kOverBudget, "/j")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(buffer("t1"), "select 1");
        store(R"({"tabs":[{"id":"t1","title":"a.sql","dirty":true)" + std::string(c.keys) + "}]}");
        const ws::RestoredSession restored = load();
        ASSERT_EQ(restored.tabs.size(), 1u);
        EXPECT_EQ(std::tuple(restored.tabs[0].sql, restored.tabs[0].unread),
                  std::tuple(std::string("select 1"), c.unread));
    }
}

// A buffer left in place though a start did not read it whole is held for the run: the back end refuses to
// write over it, delete it or prune it whatever the page asks. The page's stored mark holds it at the next
// start too, when the tab's file is shown and its buffer not read.
TEST_F(SessionUnread, ABufferHeldInPlaceIsNeitherWrittenOverNorPruned) {
    put(buffer("t1"), "kept as it was");
    ws::hold_unread_buffer(folder(), "t1");
    auto refused = ws::save_tab_buffer(dir(), "t1", "", true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Refusing to write over a buffer not read at start: " + buffer("t1").string());
    EXPECT_TRUE(ws::delete_tab_buffer(dir(), "t1"));
    EXPECT_TRUE(ws::save_session(dir(), {}));
    EXPECT_EQ(read(buffer("t1")), "kept as it was");

    put(file("q.sql"), "select 1");
    put(buffer("t2"), "kept too");
    store(R"({"tabs":[{"id":"t2","title":"q.sql","filePath":")" + file("q.sql").string() +
          R"(","setAside":[{"reason":"notUtf8","path":")" + buffer("t2").string() + R"(","inPlace":true}]}]})");
    const ws::RestoredTab t2 = load().tabs.at(0);
    EXPECT_EQ(
        std::tuple(t2.sql, t2.unread),
        std::tuple(std::string("select 1"),
                   std::optional("Not read at start: its unsaved text was not UTF-8 (the tab shows it converted), "
                                 "and it could not be set aside: it is in " +
                                 buffer("t2").string() + ".")));
    EXPECT_FALSE(ws::save_tab_buffer(dir(), "t2", "select 1", false));
    EXPECT_EQ(read(buffer("t2")), "kept too");
}

}  // namespace
}  // namespace qv::test
