// One page of a statement on an Autonomous Database, through run_query and the editor's command body.
#include "query/run.hpp"

#include <gtest/gtest.h>

#include "connections/connections_fixture.hpp"
#include "core/json/json.hpp"
#include "fakes/fake_oracle.hpp"
#include "query/ords_run.hpp"
#include "query/rows_of.hpp"

namespace qv::test {
namespace {

using query::QueryParam;

// gtest builds a new fixture object for each test, so a test may change conn_, queue an answer or
// set a row cap without affecting the next one. In table t the text s is 'r' followed by n, so a
// cell shows which row it came from.
class RunQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string rows;
        // Builds "(1,'r1'),(2,'r2')" and so on up to 60, with the comma before every tuple but the
        // first, so that the list fits straight after VALUES.
        for (int i = 1; i <= 60; ++i)
            rows += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ",'r" + std::to_string(i) + "')");
        fake_.exec("CREATE TABLE t (n INTEGER, s TEXT); INSERT INTO t VALUES " + rows + ";");
        conn_.nickname = "ATP";
        conn_.base_url = fake_.base_url();
        conn_.username = "ADMIN";
        conn_.password = "Welcome1";
        conn_.atp_schema = "admin";
        // The exact lower-case "atp" is what sends run_query to the SQL service.
        // RefusalsAndOtherKinds changes this field to reach the other outcomes.
        conn_.kind = "atp";
    }

    // Called with the statement alone, this asks for the first page, and a page_size of -1 stands
    // for as many rows as the cap allows.
    Result<query::QueryResult> run(std::string sql, std::int64_t offset = 0, std::int64_t page_size = -1,
                                   std::uint32_t cap = query::kEditorRowCap, std::vector<QueryParam> params = {}) {
        return query::run_query({.connection = conn_,
                                 .sql = std::move(sql),
                                 .params = std::move(params),
                                 .offset = offset,
                                 .page_size = page_size,
                                 .max_rows = cap});
    }

    fakes::FakeOracle fake_;
    connections::Connection conn_;
};

TEST_F(RunQueryTest, PagesAreLimitedByPageSizeAndCap) {
    struct Case {
        std::int64_t offset;
        std::int64_t page_size;
        std::uint32_t cap;
        std::size_t rows;
        std::uint32_t max_rows;
        std::string_view sent;
    };
    // A page_size of -1 takes the cap, and other values are held between 1 and the cap: 50 under a
    // cap of 20 gives 20, 0 and -7 give 1, and a cap of 0 still gives 1. The statement asks for
    // one row more than the page, 21 for 20, and the extra row stays out of the result. From
    // offset 50 only 10 of the 60 rows are left, though max_rows is 15. A negative offset goes
    // into the statement as it is.
    const Case cases[] = {
        {0, -1, 20, 20, 20, "select * from (select n, s from t order by n) offset 0 rows fetch next 21 rows only;"},
        {20, 50, 20, 20, 20, "select * from (select n, s from t order by n) offset 20 rows fetch next 21 rows only;"},
        {0, 0, 20, 1, 1, "select * from (select n, s from t order by n) offset 0 rows fetch next 2 rows only;"},
        {0, -7, 20, 1, 1, "select * from (select n, s from t order by n) offset 0 rows fetch next 2 rows only;"},
        {50, 15, 100000, 10, 15,
         "select * from (select n, s from t order by n) offset 50 rows fetch next 16 rows only;"},
        {-3, -1, 0, 1, 1, "select * from (select n, s from t order by n) offset -3 rows fetch next 2 rows only;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Without this the statements of earlier cases would still be recorded, and the comparison
        // with a list of exactly one statement would fail.
        fake_.clear_records();
        auto result = run("select n, s from t order by n", c.offset, c.page_size, c.cap);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->row_count, c.rows);
        EXPECT_EQ(result->rows.size(), c.rows);
        EXPECT_EQ(result->max_rows, c.max_rows);
        EXPECT_EQ(fake_.statements(), std::vector<std::string>{std::string(c.sent)});
    }
}

TEST_F(RunQueryTest, BuildsColumnsAndRowsFromTheAnswer) {
    // The parameter is bound by name as a NUMBER, so :n picks the row with n = 7. The null literal
    // must arrive as an empty optional, not as an empty text.
    auto result = run("select n, s, null as z from t where n = :n", 0, -1, 20, {{"n", "7", "NUMBER", std::nullopt}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->columns, (std::vector<std::string>{"n", "s", "z"}));
    EXPECT_EQ(result->column_meta[0].family, "number");
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(rows_of(*result)[0], (query::Row{"7", "r7", std::nullopt}));
}

TEST_F(RunQueryTest, KeysNoMetadataDescribesBecomeUnknownColumns) {
    // The queued answer replaces the fake's own for the next request, so the SQL text below
    // doesn't matter. Its metadata describes only b, while the items also carry z, a and c.
    fake_.push_canned(
        {200,
         {{"Content-Type", "application/json"}},
         R"({"items":[{"resultSet":{"metadata":[{"columnName":"B","jsonColumnName":"b","columnTypeName":"NUMBER"}],)"
         R"("items":[{"z":1,"b":12345678901234567890.000000000000000001,"a":true},"odd",{"c":[1, 2.0],"b":null}],)"
         R"("hasMore":false}}]})"});
    auto result = run("select * from anything");
    ASSERT_TRUE(result) << result.error();
    // The described column comes first. Undescribed keys follow row by row, and by name within a
    // row: the first object adds a and z, and the third adds c after them, although c sorts before
    // z.
    EXPECT_EQ(result->columns, (std::vector<std::string>{"b", "a", "z", "c"}));
    EXPECT_EQ(result->column_meta[1], query::unknown_column_meta("a"));
    ASSERT_EQ(result->rows.size(), 3u);
    // Numbers keep their text from the wire to the cell.
    const auto rows = rows_of(*result);
    // The number has 38 digits, more than a double can hold, so any detour through floating point
    // would change the text.
    EXPECT_EQ(rows[0], (query::Row{"12345678901234567890.000000000000000001", "true", "1", std::nullopt}));
    EXPECT_EQ(rows[1], (query::Row(4)));  // not an object: every cell null
    // A nested value becomes compact JSON text: the space after the comma goes, but 2.0 isn't
    // shortened to 2.
    EXPECT_EQ(rows[2], (query::Row{std::nullopt, std::nullopt, std::nullopt, "[1,2.0]"}));
}

TEST(OrdsResult, FindsEachKeyInRowsOfAnyLayout) {
    // Keys in another order in every row, a key given twice for one column (the last counts), keys some
    // rows lack, and a metadata name listed twice (its members in turn, by position).
    auto answer =
        query::read_ords_answer(R"({"items":[{"resultSet":{"metadata":[{"columnName":"a","columnTypeName":"NUMBER"},)"
                                R"({"columnName":"b"},{"columnName":"a"}],"items":[)"
                                R"({"a":1,"b":2,"c":3},{"c":4,"b":5,"a":6},{"b":7,"b":8},{"c":null,"a":"x","a":"y"},)"
                                R"({"a":"p","a":"q","a":"r"},[1],{"d":9}]}}]})");
    ASSERT_TRUE(answer) << answer.error();
    // The limit is a plain row count here, and no statement is run.
    const auto result = query::ords_result(std::move(*answer), 6);  // the seventh row, and its key, are cut
    EXPECT_EQ(result.columns, (std::vector<std::string>{"a", "b", "a", "c"}));
    const auto null = std::nullopt;
    // With two columns named a, the first a in a row fills the first column and the next fills the
    // second. A third overwrites the second, so p, q, r gives p and r. Column b exists once, so 7
    // and then 8 leaves 8. A row with a single a leaves the second column null.
    EXPECT_EQ(rows_of(result), (std::vector<query::Row>{{"1", "2", null, "3"},
                                                        {"6", "5", null, "4"},
                                                        {null, "8", null, null},
                                                        {"x", null, "y", null},
                                                        {"p", null, "r", null},
                                                        {null, null, null, null}}));
    // These rows count a cell for every column, nulls included, even for the row that isn't an
    // object. Rows read from a report page count only the cells they carry.
    for (std::size_t r = 0; r < result.rows.size(); ++r)
        EXPECT_EQ(result.rows.cell_count(r), result.columns.size()) << "row " << r;
    // The reply's row objects carry every name once, a shared name with its first column's cell.
    EXPECT_NE(json::to_json(result, json::Layout::Compact)
                  .find(R"("rows":[{"a":"1","b":"2","c":"3"},{"a":"6","b":"5","c":"4"},{"a":null,"b":"8","c":null},)"
                        R"({"a":"x","b":null,"c":null},)"),
              std::string::npos);
}

// ords_execute sends the join as written, without the paging subquery, so the duplicate column
// names reach the reader. The join pairs n with ten times n, which makes the two columns differ in
// every row and would expose a swapped or lost cell.
TEST_F(RunQueryTest, ColumnsNamedAlikeKeepEachCell) {
    // The service names both columns "n" and gives each row the key twice, in column order.
    const auto answer = query::ords_execute(
        conn_, "select a.n, b.n, a.s from t a join t b on b.n = a.n * 10 where a.n < 4 order by a.n", {});
    ASSERT_TRUE(answer) << answer.error();
    const auto result = query::ords_result(*answer, 20);
    EXPECT_EQ(result.columns, (std::vector<std::string>{"n", "n", "s"}));
    EXPECT_EQ(rows_of(result), (std::vector<query::Row>{{"1", "10", "r1"}, {"2", "20", "r2"}, {"3", "30", "r3"}}));
    // Paged, the query is a subquery whose columns share a name, which the database refuses.
    const auto paged = run("select a.n, b.n from t a join t b on b.n = a.n * 10");
    ASSERT_FALSE(paged);
    EXPECT_EQ(paged.error(), "?: ORA-00918: column ambiguously defined");
}

TEST_F(RunQueryTest, StatementsThatAreNoQuery) {
    fake_.clear_records();
    // An offset of 20 asks for a later page. The refusal has to come before anything is sent,
    // because sending the update would already change the table.
    auto later = run("update t set s = 'x'", 20);
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "This statement can't be paged \u2014 only a query can be asked for a second page.");
    EXPECT_TRUE(fake_.requests().empty());

    // At offset 0 the statement does run, with only a semicolon added and no paging clause. It
    // yields neither columns nor rows, which still counts as success.
    auto update = run("update t set s = 'x' where n < 3");
    ASSERT_TRUE(update) << update.error();
    EXPECT_EQ(update->row_count, 0u);
    EXPECT_EQ(update->columns.size(), 0u);
    EXPECT_EQ(fake_.statements().back(), "update t set s = 'x' where n < 3;");

    // Run unwrapped, the answer is cut to the page.
    std::string items;
    // Makes eight objects, {"n":0} to {"n":7}, three more than the page of 5 asked for below.
    for (int i = 0; i < 8; ++i)
        items += (i ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + "}";
    fake_.push_canned({200, {}, R"({"items":[{"resultSet":{"items":[)" + items + "]}}]}"});
    // Oracle doesn't allow FOR UPDATE inside a subquery, so this query can't be wrapped for
    // paging. The service may then return more than a page, and the limit has to be applied to the
    // answer.
    auto locked = run("select n from t for update skip locked", 0, 5);
    ASSERT_TRUE(locked) << locked.error();
    EXPECT_EQ(locked->row_count, 5u);
    EXPECT_EQ(fake_.requests().back().body, "select n from t for update skip locked;");
}

TEST_F(RunQueryTest, RefusalsAndOtherKinds) {
    auto missing = run("select * from missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "?: ORA-00942: table or view does not exist");

    conn_.kind = "oic";
    // Clearing here serves both halves: the refused kind must leave the list empty, and the Fusion
    // run after it must then be the only request.
    fake_.clear_records();
    EXPECT_EQ(run("select 1 from dual").error(), "Integration Cloud connections don't run SQL");
    EXPECT_TRUE(fake_.requests().empty());
    conn_.kind = "ATP";  // not exactly "atp": a Fusion pod, through the report service
    auto fusion = run("select 1 as one from dual");
    ASSERT_TRUE(fusion) << fusion.error();
    EXPECT_EQ(fusion->columns, std::vector<std::string>{"ONE"});
    ASSERT_EQ(fake_.requests().size(), 1u);
    EXPECT_EQ(fake_.requests()[0].path(), "/xmlpserver/services/PublicReportWSSService");
}

TEST_F(RunQueryTest, ServerRowCapStillFillsThePage) {
    // A page of 20 rows can't come in one answer of at most 7, so it has to be put together from
    // several. Both the count and the last value are checked, since a repeated or skipped row
    // could leave the count at 20.
    fake_.set_ords_row_cap(7);
    auto result = run("select n from t order by n", 0, 20);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->row_count, 20u);
    EXPECT_EQ(rows_of(*result).back(), query::Row{"20"});
}

TEST_F(RunQueryTest, LogsOneLinePerRun) {
    ::testing::internal::CaptureStderr();
    // Only the log matters here, so the result is dropped on purpose. The expected sql_len of 18
    // is the length of the caller's text, not of the wrapped statement, and limit is the page of
    // 5, not the 6 rows fetched. The parameter shows up only as a count.
    static_cast<void>(run("select 1 from dual", 0, 5, 20, {{"x", "1", "STRING", std::nullopt}}));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[atp_client] POST " + fake_.base_url() +
                  "/ords/admin/_/sql connection=ATP schema=admin params=1 sql_len=18 offset=0 limit=5 paged=true\n");
}

// The editor's command body: the connection comes from connections.json.
class ExecuteSqlTest : public ConnectionsTest {
protected:
    // The connection a test adds must point at this fake's base_url, or its requests would not be
    // recorded here.
    fakes::FakeOracle fake_;
};

TEST_F(ExecuteSqlTest, RunsOnTheActiveOrGivenConnection) {
    // No connection has been added yet, so the call has to fail without sending a request.
    auto none = query::execute_sql(dir(), "select 1 from dual", {}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No active connection \u2014 set one up in Connections.");
    EXPECT_TRUE(fake_.requests().empty());

    auto in = input("ATP", fake_.base_url());
    in.kind = "atp";
    in.atp_schema = "admin";
    in.username = "ADMIN";
    in.password = "Welcome1";
    const auto conn = add(in);
    // An id that matches nothing is an error, even though a usable connection exists by now. There
    // is no fallback to the active one.
    EXPECT_EQ(query::execute_sql(dir(), "select 1 from dual", {}, std::nullopt, std::nullopt, "nope").error(),
              "Connection not found");

    // With every optional argument left out, the connection just added is used and the page is 20
    // rows.
    auto result = query::execute_sql(dir(), "select 1 as one from dual", {}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->max_rows, 20u);
    auto reply = json::to_json(*result, json::Layout::Compact);
    // The duration differs from run to run, so the reply is cut from that key to its end. If the
    // key were missing, find would return npos and replace would throw.
    reply.replace(reply.find("\"durationMs\":"), std::string::npos, "");
    EXPECT_EQ(reply,
              R"({"columns":["one"],"columnMeta":[{"name":"one","family":"number","typeLabel":"NUMBER",)"
              R"("typeCode":null,"typeName":"NUMBER","maxLen":0}],"rows":[{"one":"1"}],"rowCount":1,"maxRows":20,)");

    // The query has a single row, so a page starting at offset 20 is empty. That is a success, not
    // an error.
    auto second = query::execute_sql(dir(), "select 1 from dual", {}, 20, 20, conn.id);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->row_count, 0u);
}

}  // namespace
}  // namespace qv::test
