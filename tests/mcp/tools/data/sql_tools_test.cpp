// run_sql and fetch_rows on a fake backend: paging through a cursor to its end, the idle limit, the gate
// on every page, a renamed connection, the activity pairs, a refused run, and no bypass attempt reaching
// the backend.
#include "mcp/tools/data/sql_tools.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "bypass_corpus.hpp"
#include "mcp/tools/tool_harness.hpp"
#include "support/manual_clock.hpp"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
namespace js = boost::json;

// The tests compare this text whole, in the backend's recorded calls and in the started event's
// sql. run() pastes it into JSON unescaped, so it must hold no double quote or backslash.
const std::string kQuery = "select n from numbers where n <= :last order by n";

// Rows `first`..`first + count - 1` of one column N.
query::QueryResult numbers(int first, int count) {
    query::QueryResult page;
    query::ColumnMeta column = query::unknown_column_meta("N");
    column.type_label = "NUMBER";
    page.column_meta = {column};
    page.columns = query::column_names(page.column_meta);
    // The end is exclusive and the cells are text: numbers(201, 201) gives "201" to "401".
    for (int n = first; n < first + count; ++n) {
        page.rows.add_row();
        page.rows.add_cell(0, std::to_string(n));
    }
    // Set by hand, so it has to be kept equal to the number of rows the loop added.
    page.row_count = static_cast<std::uint64_t>(count);
    page.duration_ms = 5;
    return page;
}

// Each test queues the backend's answers in report_answers, calls the tools through the harness,
// then checks both the answers and what the backend recorded. Time moves only when a test advances
// clock_.
class SqlToolsTest : public ::testing::Test {
protected:
    SqlToolsTest() {
        harness_.shared = std::make_shared<mcp::McpShared>(clock_.clock());
        // The context must hold the same object as the harness: set_status writes through
        // harness_.shared, and a context left with another one would not see the change.
        harness_.context.shared = harness_.shared;
        harness_.add(tool_connection("Pod", "c-pod", {"data"}));
    }

    mcp::ToolOutcome call(std::string name, std::string_view arguments) {
        return harness_.call(std::move(name), arguments);
    }
    // The answer; a refusal fails the test.
    js::object answer(std::string name, std::string_view arguments) {
        auto outcome = call(std::move(name), arguments);
        // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function
        // that returns a value. The caller then gets an empty object, whose at() throws on the
        // first member asked for.
        EXPECT_TRUE(outcome) << refusal_of(outcome);
        return outcome ? js::parse(answer_of(outcome)).as_object() : js::object{};
    }
    js::object run(int max_rows) {
        return answer("run_sql", R"({"connection":"Pod","sql":")" + kQuery + R"(","binds":{"last":"450"},"max_rows":)" +
                                     std::to_string(max_rows) + "}");
    }
    // Serializing the value adds the quotes and escapes a string cursor needs.
    std::string cursor_arguments(const js::value& cursor) { return R"({"cursor":)" + js::serialize(cursor) + "}"; }
    js::object fetch(const js::value& cursor) { return answer("fetch_rows", cursor_arguments(cursor)); }
    // Keeps only the report queries, in the order they were sent, so a backend call of another
    // kind does not disturb the counts.
    std::vector<std::string> report_calls() const {
        std::vector<std::string> calls;
        for (auto& call : backend_->calls())
            if (call.starts_with("run_report_sql")) calls.push_back(call);
        return calls;
    }
    void set_status(const std::string& id, std::string status) {
        mcp::set_connection_status(*harness_.shared, id, std::move(status));
    }

    ManualClock clock_;
    ToolHarness harness_;
    // A reference to the harness's own pointer, so it must be declared after harness_. clock_
    // comes first for a like reason: it is built before the harness and destroyed after it.
    std::shared_ptr<FakeBackend>& backend_ = harness_.backend;
};

std::vector<std::string> column_n(const js::object& answer) {
    std::vector<std::string> values;
    // as_string throws on a number or a null, so this also holds the answer to writing NUMBER
    // cells as strings.
    for (const auto& row : answer.at("rows").as_array())
        values.emplace_back(row.at("N").as_string());
    return values;
}

// Both ends are included, unlike numbers(), whose second argument is a count: range(201, 400) is
// 200 values.
std::vector<std::string> range(int first, int last) {
    std::vector<std::string> values;
    for (int n = first; n <= last; ++n)
        values.push_back(std::to_string(n));
    return values;
}

TEST_F(SqlToolsTest, PagesThroughOneCursorToItsEnd) {
    // Neighbouring answers overlap by one row. The first holds 1 to 201 but hands out 200, so row
    // 201 only shows that more follow and comes again as the first row of the second. The last has
    // 50 of the 201 asked for, which ends the cursor.
    backend_->report_answers = {numbers(1, 201), numbers(201, 201), numbers(401, 50)};
    const auto first = run(200);
    ASSERT_TRUE(first.at("cursor").is_string());
    // Both fetches pass the first page's cursor: its position moves on behind an unchanged id.
    const auto second = fetch(first.at("cursor"));
    const auto third = fetch(first.at("cursor"));
    EXPECT_EQ(column_n(first), range(1, 200));
    EXPECT_EQ(column_n(second), range(201, 400));
    EXPECT_EQ(column_n(third), range(401, 450));
    EXPECT_EQ(second.at("cursor"), first.at("cursor"));
    EXPECT_TRUE(third.at("cursor").is_null());
    // The first entry fixes the tuple type, and the braced entries after it convert to that type.
    for (const auto& [page, offset, count, more] :
         {std::tuple{first, 0, 200, true}, {second, 200, 200, true}, {third, 400, 50, false}}) {
        EXPECT_EQ(page.at("offset"), offset);
        EXPECT_EQ(page.at("row_count"), count);
        EXPECT_EQ(page.at("has_more"), more);
        EXPECT_EQ(page.at("connection"), "Pod");
    }
    // Each page asks for one row more than it hands out, from where the last one ended, with the binds.
    const std::string sent = "run_report_sql c-pod " + kQuery;
    EXPECT_EQ(report_calls(),
              (std::vector<std::string>{sent + " offset=0 page=201 max=201", sent + " offset=200 page=201 max=201",
                                        sent + " offset=400 page=201 max=201"}));

    const auto gone = call("fetch_rows", cursor_arguments(first.at("cursor")));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, "unknown_cursor");
    EXPECT_EQ(gone.error().message, "no open cursor " + js::serialize(first.at("cursor")));
    EXPECT_EQ(gone.error().hint, std::string(mcp::text::kCursorHint));
    // Still three: the ended cursor is refused without another query.
    EXPECT_EQ(report_calls().size(), 3u);
}

TEST_F(SqlToolsTest, AFullLastPageOpensNoCursorAndPageSizesFollowMaxRows) {
    // The first answer has exactly the 200 rows asked for and no 201st, so nothing is left to page
    // to.
    backend_->report_answers = {numbers(1, 200), numbers(1, 3), numbers(1, 3)};
    const auto exact = run(200);
    EXPECT_EQ(exact.at("row_count"), 200);
    EXPECT_EQ(exact.at("has_more"), false);
    EXPECT_TRUE(exact.at("cursor").is_null());
    answer("run_sql", R"({"connection":"Pod","sql":"select 1 from dual"})");
    answer("run_sql", R"({"connection":"Pod","sql":"select 1 from dual","max_rows":100000})");
    const auto calls = report_calls();
    ASSERT_EQ(calls.size(), 3u);
    // Without max_rows a page is 200 rows, and 100000 is cut to 5000; the look-ahead row makes
    // these 201 and 5001.
    EXPECT_TRUE(calls[1].ends_with("offset=0 page=201 max=201")) << calls[1];
    EXPECT_TRUE(calls[2].ends_with("offset=0 page=5001 max=5001")) << calls[2];
}

TEST_F(SqlToolsTest, ACursorIdleFor900SecondsIsGoneAndAFetchRenewsIt) {
    backend_->report_answers = {numbers(1, 3), numbers(3, 3), numbers(5, 3)};
    const auto first = run(2);
    clock_.advance(899s);
    EXPECT_EQ(fetch(first.at("cursor")).at("offset"), 2);  // found: its 15 minutes start again
    // By the next fetch 1798 seconds have passed since the run, so it can succeed only if the
    // fetch before it restarted the idle time.
    clock_.advance(899s);
    EXPECT_EQ(fetch(first.at("cursor")).at("offset"), 4);
    // 899 seconds pass and 900 do not, which pins the limit itself. The third answer had a
    // look-ahead row, so the cursor was still open and only idleness ended it.
    clock_.advance(900s);
    const auto gone = call("fetch_rows", cursor_arguments(first.at("cursor")));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, "unknown_cursor");
}

TEST_F(SqlToolsTest, EveryPagePassesTheGateAndFollowsTheConnectionById) {
    // Three answers for one run and two successful fetches; the refused fetch must use none of
    // them.
    backend_->report_answers = {numbers(1, 3), numbers(3, 3), numbers(5, 3)};
    const auto first = run(2);
    // The page no longer reports the connection connected: refused, the cursor stays.
    set_status("c-pod", "unknown");
    const auto refused = call("fetch_rows", cursor_arguments(first.at("cursor")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "not_confirmed");
    EXPECT_EQ(report_calls().size(), 1u);
    set_status("c-pod", "connected");
    // Offset 2 shows that the refusal did not move the cursor forward.
    EXPECT_EQ(fetch(first.at("cursor")).at("offset"), 2);

    // Renamed, and with a connection stored before it whose name is its id: the cursor keeps to its own.
    backend_->connections[0].nickname = "Pod renamed";
    backend_->connections.insert(backend_->connections.begin(), tool_connection("C-POD", "c-other", {"data"}));
    // Connected as well, so a lookup that picked this connection by name would get past the gate
    // and show up in the checks below.
    set_status("c-other", "connected");
    const auto last = fetch(first.at("cursor"));
    EXPECT_EQ(last.at("connection"), "Pod renamed");
    EXPECT_TRUE(report_calls().back().starts_with("run_report_sql c-pod ")) << report_calls().back();
}

TEST_F(SqlToolsTest, EachPageEmitsOneStartedAndOneClosingEvent) {
    backend_->report_answers = {numbers(1, 3),
                                Result<query::QueryResult>(fail("ORA-00942: table or view does not exist"))};
    const auto first = run(2);
    const auto failed = call("run_sql", R"({"connection":"Pod","sql":"select * from missing"})");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "query_failed");
    EXPECT_EQ(failed.error().message, "ORA-00942: table or view does not exist");
    EXPECT_EQ(failed.error().hint, std::nullopt);

    const auto events = backend_->activity();
    // ASSERT, because the lines below index the events and would read past the end of a shorter
    // list.
    ASSERT_EQ(events.size(), 4u);
    const auto& started = events[0].as_object();
    const auto& finished = events[1].as_object();
    EXPECT_EQ(started.at("id"), finished.at("id"));
    EXPECT_EQ(started.at("id").as_string().size(), 32u);
    EXPECT_EQ(started.at("phase"), "started");
    EXPECT_EQ(started.at("sql").as_string(), kQuery);
    EXPECT_EQ(started.at("tool"), "run_sql");
    EXPECT_EQ(started.at("connection"), "Pod");
    EXPECT_EQ(finished.at("phase"), "finished");
    EXPECT_EQ(finished.at("rows"), 3);  // the look-ahead row included
    EXPECT_TRUE(finished.contains("durationMs"));
    EXPECT_EQ(events[2].at("phase"), "started");
    EXPECT_EQ(events[3].at("phase"), "failed");
    EXPECT_EQ(events[3].at("id"), events[2].at("id"));
    // One id joins the two events of a run, and the next run gets a new one.
    EXPECT_NE(events[2].at("id"), started.at("id"));
    EXPECT_EQ(events[3].at("error"), "ORA-00942: table or view does not exist");
    // The caller is told of 2 rows where the finished event counted 3.
    EXPECT_EQ(first.at("row_count"), 2);
}

TEST_F(SqlToolsTest, NoBypassAttemptReachesTheBackend) {
    for (const auto& attempt : bypass_attempts()) {
        SCOPED_TRACE(attempt.sql);
        // Built as an object so that quotes in the attempt are escaped and the tool receives the
        // statement exactly as listed.
        const auto refused = call("run_sql", js::serialize(js::object{{"connection", "Pod"}, {"sql", attempt.sql}}));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "not_read_only");
        EXPECT_EQ(refused.error().message, attempt.result);
        EXPECT_EQ(refused.error().hint, std::string(mcp::text::kNotReadOnlyHint));
    }
    // A document type declaration handed in through a bind.
    const auto refused = call("run_sql", R"({"connection":"Pod","sql":"select xmltype(:doc) from dual",)"
                                         R"("binds":{"doc":"<!DOCTYPE r SYSTEM \"http://x/\"><r/>"}})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, only_select_refusal("XMLTYPE" + std::string(mcp::text::kParsesDoctype)));
    // A quote handed in through a bind that the cursor display would paste into its query.
    const auto pasted =
        call("run_sql", js::serialize(js::object{{"connection", "Pod"},
                                                 {"sql", "select * from table(dbms_xplan.display_cursor(:id))"},
                                                 {"binds", js::object{{"id", "x' or 1 = 1 --"}}}}));
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error().message, only_select_refusal(mcp::text::pastes_arguments("DBMS_XPLAN.DISPLAY_CURSOR")));
    // Covers the whole test, the loop and both binds: a refused statement sends no query and emits
    // no started event either.
    EXPECT_EQ(report_calls(), std::vector<std::string>{});
    EXPECT_EQ(backend_->activity().size(), 0u);
}

}  // namespace
}  // namespace qv::test
