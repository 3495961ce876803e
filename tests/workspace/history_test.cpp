/*
 * Checks the statement history kept in history.json: how runs are recorded and merged, how the
 * list is capped, pinned, deleted from and cleared, and how strictly stored and incoming JSON is
 * read. The fixture gives each test its own temporary data directory, and the history functions
 * take that directory on each call, so the file is what carries the list from one call to the
 * next. Tests either build the list through `record` or plant a file with `write` to reach a state
 * directly. They then compare the returned list, the list read back, or the file's exact text.
 */
#include "workspace/history.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/json/json.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using workspace::HistoryEntry;
using workspace::HistoryList;
using workspace::RunRecord;

// A successful run: `error` and `params` keep their defaults. Duration 12 and row count 3 turn up
// again as expected values in the tests below.
RunRecord run(std::string sql, std::string connection = "c1") {
    RunRecord r;
    r.sql = std::move(sql);
    r.connection_id = std::move(connection);
    r.connection_name = "Dev pod";
    r.connection_kind = "fusion";
    r.duration_ms = 12;
    r.row_count = 3;
    return r;
}

// An entry as if already on disk. The id is part of the SQL, so entries with different ids hold
// different statements and a recording cannot merge them by accident. `runs` and `first_ran_at`
// keep their defaults.
HistoryEntry stored(std::string id, bool pinned = false) {
    HistoryEntry e;
    e.id = id;
    e.sql = "select '" + id + "' from dual";
    e.connection_id = "c1";
    e.connection_name = "n";
    e.ran_at = 1;
    e.pinned = pinned;
    return e;
}

// Binds the temporary data directory to the one history file. Nothing exists there until a test
// writes or a history function saves, so each test starts with no history.
class HistoryStore : public TempDataDirTest {
protected:
    fs::path file() const { return data_path() / "history.json"; }
    void write(std::string_view text) const { put(file(), text); }
    // Goes through the program's own JSON writer but past the recording logic, so a test can plant
    // lists that recording would take hundreds of calls to build.
    void write(const HistoryList& entries) {
        workspace::History h;
        h.entries = entries;
        write(json::to_json(h, json::Layout::Pretty));
    }
    // Hides the base class's `read(path)`, hence the qualified call.
    std::string read() const { return TempDataDirTest::read(file()); }
    // A failed recording is reported as a non-fatal failure with its error text, and an empty list
    // is returned.
    HistoryList record(const RunRecord& r) {
        auto list = workspace::history_record(dir(), r);
        EXPECT_TRUE(list) << list.error();
        return list ? *list : HistoryList{};
    }
    HistoryList list() { return *workspace::history_list(dir()); }
};

// Takes what follows the last "-", because an id holds two of them: "h-5-002a" gives "002a", read
// as hexadecimal 42.
std::uint32_t counter_of(const std::string& id) {
    return std::stoul(id.substr(id.rfind('-') + 1), nullptr, 16);
}

TEST(HistoryIds, CounterIsLowerHexPaddedToFourDigits) {
    EXPECT_EQ(workspace::history_entry_id(1700000000123, 0), "h-1700000000123-0000");
    EXPECT_EQ(workspace::history_entry_id(5, 42), "h-5-002a");
    // Four digits are a minimum, not a limit: 0x10000 needs five and is written whole, and the
    // largest 32-bit counter takes eight.
    EXPECT_EQ(workspace::history_entry_id(5, 0x10000), "h-5-10000");
    EXPECT_EQ(workspace::history_entry_id(5, 0xffffffff), "h-5-ffffffff");
}

TEST_F(HistoryStore, WithNoFileListRepliesEmptyAndClearWritesAnEmptyList) {
    EXPECT_TRUE(list().empty());
    // Listing must not create the file; clearing does, even with nothing to clear.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(workspace::history_clear(dir())->empty());
    EXPECT_EQ(read(), "{\n  \"entries\": []\n}");
}

TEST_F(HistoryStore, AFirstRecordingMakesAFreshEntry) {
    RunRecord r = run("select 1 from dual");
    r.row_count.reset();
    r.params = {{"p", "5", "STRING", std::nullopt}};
    const HistoryList entries = record(r);
    ASSERT_EQ(entries.size(), 1u);
    const HistoryEntry& e = entries[0];
    EXPECT_TRUE(std::regex_match(e.id, std::regex("h-[0-9]+-[0-9a-f]{4,8}"))) << e.id;
    EXPECT_EQ(e.runs, 1u);
    EXPECT_EQ(e.first_ran_at, e.ran_at);
    // The time is in milliseconds: a clock counting seconds would give about 1.7 billion and fail
    // this bound.
    EXPECT_GT(e.ran_at, 1600000000000u);
    EXPECT_FALSE(e.pinned);
    // Comparing the whole text pins the key names, their order, and that absent values are written
    // as null instead of being left out.
    EXPECT_EQ(json::to_json(entries, json::Layout::Compact),
              R"([{"id":")" + e.id +
                  R"(","sql":"select 1 from dual","params":[{"name":"p","value":"5",)"
                  R"("paramType":"STRING","format":null}],"connectionId":"c1","connectionName":"Dev pod",)"
                  R"("connectionKind":"fusion","ranAt":)" +
                  std::to_string(e.ran_at) + R"(,"firstRanAt":)" + std::to_string(e.ran_at) +
                  R"(,"runs":1,"durationMs":12,"rowCount":null,"error":null,"pinned":false}])");
    EXPECT_EQ(list(), entries);

    // Every recording takes the next counter value.
    const HistoryList next = record(run("select 2 from dual"));
    // Only the step between two ids is checked, so the test does not depend on where the counter
    // starts.
    EXPECT_EQ(counter_of(next[0].id), counter_of(e.id) + 1);
}

TEST_F(HistoryStore, ARepeatedStatementMovesItsEntryToTheFront) {
    const HistoryEntry first = record(run("select 1 from dual"))[0];
    record(run("select 2 from dual"));
    const HistoryList entries = record(run("select 1 from dual  \n"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, first.id);
    // White space at the end is ignored for matching only; the entry takes over the latest text as
    // it was run.
    EXPECT_EQ(entries[0].sql, "select 1 from dual  \n");
    EXPECT_EQ(entries[0].runs, 2u);
    EXPECT_EQ(entries[0].first_ran_at, first.first_ran_at);
    // Not strictly greater, since both runs can fall within the same millisecond.
    EXPECT_GE(entries[0].ran_at, first.ran_at);
    EXPECT_EQ(entries[1].sql, "select 2 from dual");

    // Trailing Unicode white space is ignored; case, leading space and the connection are not.
    EXPECT_EQ(record(run("select 1 from dual\u00a0\u3000")).size(), 2u);
    EXPECT_EQ(record(run("SELECT 1 from dual")).size(), 3u);
    EXPECT_EQ(record(run(" select 1 from dual")).size(), 4u);
    EXPECT_EQ(record(run("select 1 from dual", "c2")).size(), 5u);

    // An empty statement merges with a later all-white-space one.
    record(run(""));
    const HistoryList blank = record(run(" \t\n"));
    EXPECT_EQ(blank.size(), 6u);
    EXPECT_EQ(blank[0].runs, 2u);
}

TEST_F(HistoryStore, TheLatestRunDecidesErrorAndRowCountAndPinsSurvive) {
    record(run("select 1 from dual"));
    RunRecord failed = run("select 1 from dual");
    failed.row_count.reset();
    failed.error = "ORA-00942: table or view does not exist";
    HistoryList entries = record(failed);
    EXPECT_EQ(entries[0].error, failed.error);
    EXPECT_EQ(entries[0].row_count, std::nullopt);
    entries = record(run("select 1 from dual"));
    EXPECT_EQ(entries[0].error, std::nullopt);
    EXPECT_EQ(entries[0].row_count, 3u);

    const std::string pinned_id = entries[0].id;
    // Pushes the pinned entry to second place, so the next recording has to move it and keep its
    // pin.
    record(run("select 2 from dual"));
    ASSERT_TRUE(workspace::history_set_pinned(dir(), pinned_id, true));
    entries = record(run("select 1 from dual"));
    EXPECT_EQ(entries[0].id, pinned_id);
    EXPECT_TRUE(entries[0].pinned);

    // The run count stops at its maximum; adding one would wrap it to 0.
    HistoryEntry top = stored("max");
    top.runs = UINT32_MAX;
    write(HistoryList{top});
    EXPECT_EQ(record(run(top.sql))[0].runs, UINT32_MAX);
}

TEST_F(HistoryStore, TheCapKeepsFiveHundredUnpinnedAndEveryPinnedEntry) {
    HistoryList entries;
    for (int i = 0; i < 500; ++i) {
        entries.push_back(stored("u" + std::to_string(i)));
        if (i == 0 || i == 250) entries.push_back(stored("p" + std::to_string(i), true));
    }
    entries.push_back(stored("p-last", true));  // behind the 500th unpinned entry
    write(entries);

    HistoryList after = record(run("select 'new' from dual"));
    // The file held 500 unpinned and 3 pinned entries. The new one makes 501 unpinned, so the last
    // unpinned, u499, is dropped: 500 + 3 = 503. "p-last" stands behind it and still stays, as
    // pinned entries do not count towards the cap.
    ASSERT_EQ(after.size(), 503u);
    EXPECT_EQ(after.front().sql, "select 'new' from dual");
    EXPECT_EQ(after.back().id, "p-last");
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](auto& e) { return e.id == "u499"; }), 0);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](auto& e) { return e.pinned; }), 3);

    // Unpinning can leave 501 unpinned entries until the next recording trims them.
    after = *workspace::history_set_pinned(dir(), "p0", false);
    EXPECT_EQ(after.size(), 503u);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](auto& e) { return !e.pinned; }), 501);
    // Adds a 502nd unpinned entry, so this one recording has to drop two.
    after = record(run("select 'newer' from dual"));
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](auto& e) { return !e.pinned; }), 500);
    EXPECT_EQ(after.front().sql, "select 'newer' from dual");

    const HistoryList only_pinned = {stored("a", true), stored("b", true)};
    write(only_pinned);
    // Clearing removes only unpinned entries, so this list comes back unchanged and in order.
    EXPECT_EQ(*workspace::history_clear(dir()), only_pinned);
}

TEST_F(HistoryStore, PinAndDeleteWorkByIdAndSaveEvenWhenNothingChanged) {
    // Two entries share an id: pinning changes only the first match, while deleting removes both.
    const HistoryList twins = {stored("same"), stored("other"), stored("same")};
    write(twins);
    HistoryList after = *workspace::history_set_pinned(dir(), "same", true);
    EXPECT_TRUE(after[0].pinned);
    EXPECT_FALSE(after[2].pinned);
    after = *workspace::history_delete(dir(), "same");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, "other");

    // With the file gone, its return shows that the call saved although no entry has this id.
    fs::remove(file());
    EXPECT_TRUE(workspace::history_set_pinned(dir(), "nope", true)->empty());
    EXPECT_EQ(read(), "{\n  \"entries\": []\n}");
    fs::remove(file());
    EXPECT_TRUE(workspace::history_delete(dir(), "nope")->empty());
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(HistoryStore, StoredEntriesReadLenientlyButOneBadEntryEmptiesTheList) {
    write(R"({"junk":1,"entries":[{"id":"h1","sql":"s","connectionId":"c","connectionName":"n","ranAt":5,)"
          R"("durationMs":7,"extra":[1]}]})");
    HistoryList entries = list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].params.empty());
    EXPECT_EQ(entries[0].connection_kind, "");
    // A missing first run time reads as 0, not as a copy of `ranAt`, while a missing run count
    // reads as 1.
    EXPECT_EQ(entries[0].first_ran_at, 0u);
    EXPECT_EQ(entries[0].runs, 1u);
    // The pin does not change, but the save rewrites the file from the parsed entries: the unknown
    // key is lost and the missing row count becomes an explicit null.
    ASSERT_TRUE(workspace::history_set_pinned(dir(), "h1", false));
    EXPECT_EQ(read().find("extra"), std::string::npos);
    EXPECT_NE(read().find("\"rowCount\": null"), std::string::npos);

    // Left open after a comma, so each case below supplies the rest of the entry.
    const std::string entry_head = R"({"entries":[{"id":"h1","connectionId":"c","connectionName":"n","durationMs":7,)";
    // A key that may be absent can still fail when present: without `connectionKind` an entry
    // reads as "", but with null it is refused. The last two texts fail as a whole: an empty file,
    // and a list behind a byte order mark.
    const std::string broken[] = {
        entry_head + R"("ranAt":5}]})",  // no sql
        entry_head + R"("sql":"s","ranAt":5,"runs":-1}]})",
        entry_head + R"("sql":"s","ranAt":1.5}]})",
        entry_head + R"("sql":"s","ranAt":5,"connectionKind":null}]})",
        entry_head + R"("sql":"s","ranAt":5,"params":[{"name":"a","value":5,"paramType":"STRING"}]}]})",
        "",
        "\xEF\xBB\xBF{\"entries\":[]}",
    };
    for (const auto& text : broken) {
        SCOPED_TRACE(text);
        write(text);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(list().empty());
        // `rfind` with position 0 can match only at the start, so a result of 0 means the output
        // begins with this text.
        EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[store] Failed to parse ", 0), 0u);
        // Reading leaves the broken file as it was; only a later save replaces it.
        EXPECT_EQ(read(), text);
    }
    ::testing::internal::CaptureStderr();
    // Records over the last broken text, which counts as an empty list, so the new entry is the
    // only one.
    EXPECT_EQ(record(run("select 1 from dual")).size(), 1u);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(HistoryStore, StoredParamsKeepTheirFormatAndReadThreeOrFourValues) {
    write(
        R"({"entries":[{"id":"h1","sql":"s","connectionId":"c","connectionName":"n","ranAt":5,"durationMs":7,)"
        R"("params":[["a","1","NUMBER"],["b","2","DATE","YYYY"],{"name":"c","value":"","paramType":"X","format":""}]}]})");
    const HistoryList entries = list();
    ASSERT_EQ(entries.size(), 1u);
    // Params may be stored as arrays in the order name, value, type, format. With three values the
    // format is absent, which stays distinct from the empty format of "c".
    const std::vector<workspace::StoredParam> expected = {
        {"a", "1", "NUMBER", std::nullopt}, {"b", "2", "DATE", "YYYY"}, {"c", "", "X", ""}};
    EXPECT_EQ(entries[0].params, expected);
}

// A record handed in is read more strictly than a stored entry: a param given as an array needs
// exactly four values, where the history file also accepts three.
TEST(RunRecordArgument, IsRefusedWhenARequiredKeyOrTypeIsWrong) {
    struct Case {
        std::string_view json;
        std::string_view error;
    };
    const Case cases[] = {
        {R"({"sql":"s","connectionId":"c","connectionName":"n"})", "missing field `durationMs`"},
        {R"({"sql":"s","connectionId":"c","connectionName":"n","durationMs":12.5})",
         "invalid type: floating point `12.5`, expected u64"},
        {R"({"sql":"s","connectionId":"c","connectionName":"n","durationMs":-3})",
         "invalid value: integer `-3`, expected u64"},
        {R"({"sql":"s","connectionId":"c","connectionName":"n","durationMs":1,"params":[["a","b","STRING"]]})",
         "invalid length 3, expected struct QueryParam with 4 elements"},
        {R"({"sql":"s","connectionId":"c","connectionName":"n","durationMs":1,"params":[["a","b","STRING",null,1]]})",
         "invalid length 5, expected fewer elements in array"},
        {R"({"sql":"s","connectionId":"c","connectionName":"n","durationMs":1,"params":[5]})",
         "invalid type: integer `5`, expected struct QueryParam"},
        {R"({"sql":"s","connectionId":"c","connectionName":"n","durationMs":1,"connectionKind":null})",
         "invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The text is first parsed as plain JSON, which must succeed here; the errors compared
        // come from the second step, turning that value into a record.
        auto parsed = json::parse_value<RunRecord>(*json::parse_value_text(c.json));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
    auto ok = json::parse_value<RunRecord>(*json::parse_value_text(
        R"({"sql":"s","connectionId":"c","connectionName":"n","durationMs":1,"params":[{"id":"x","name":"a","value":"b","paramType":"STRING"}]})"));
    ASSERT_TRUE(ok) << ok.error();
    // In object form a param may leave out its format, and an unknown key such as "id" is ignored.
    EXPECT_EQ(ok->params.at(0).format, std::nullopt);
}

}  // namespace
}  // namespace qv::test
