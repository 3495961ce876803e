// The reply of `execute_sql` and the bind parameters it takes.
#include "query/records.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"

namespace qv::test {
namespace {

using query::QueryResult;

TEST(QueryResultJson, CompactWithEveryKeyInOrder) {
    QueryResult empty;
    // A result with nothing in it still writes all its keys, with empty arrays and zeros, so a
    // reader need not deal with missing ones.
    EXPECT_EQ(json::to_json(empty, json::Layout::Compact),
              R"({"columns":[],"columnMeta":[],"rows":[],"rowCount":0,"maxRows":0,"durationMs":0})");

    QueryResult r;
    r.column_meta = {query::unknown_column_meta("A"),
                     {"N", "number", "NUMBER(5)", 2, "NUMBER", 5},
                     {"A", "text", "VARCHAR2", {}, {}, {}}};  // a second column named A
    // Derived from the metadata, so the two lists keep the same length and order.
    r.columns = query::column_names(r.column_meta);
    // A row carries the cells it was given; a name shared by two columns is one cell, at the first.
    r.rows.add_row();
    r.rows.add_cell(0, "x\"\n");
    r.rows.add_cell(1, "1");
    r.rows.add_row();
    // This row gets N before A, and its JSON object lists them in that order: cells are written in
    // the order they were added, not in column order.
    r.rows.add_cell(1, std::nullopt);
    r.rows.add_cell(0, std::nullopt);
    r.rows.add_row();
    r.rows.add_cell(1, "2");
    r.rows.add_cell(1, "3");  // the later cell of a column replaces the earlier one
    r.row_count = 3;
    r.max_rows = 20;
    r.duration_ms = 7;
    EXPECT_EQ(json::to_json(r, json::Layout::Compact),
              R"j({"columns":["A","N","A"],"columnMeta":[)j"
              R"j({"name":"A","family":"other","typeLabel":"UNKNOWN","typeCode":null,"typeName":null,"maxLen":null},)j"
              R"j({"name":"N","family":"number","typeLabel":"NUMBER(5)","typeCode":2,"typeName":"NUMBER","maxLen":5},)j"
              R"j({"name":"A","family":"text","typeLabel":"VARCHAR2","typeCode":null,"typeName":null,"maxLen":null}],)j"
              R"j("rows":[{"A":"x\"\n","N":"1"},{"N":null,"A":null},{"N":"3"}],"rowCount":3,"maxRows":20,)j"
              R"j("durationMs":7})j");
    EXPECT_EQ(r.cell(0, "N"), "1");
    EXPECT_EQ(r.cell(0, "A"), "x\"\n");
    EXPECT_EQ(r.cell(1, "N"), std::nullopt);
    // A cell that was not added and one that holds null read the same here. Only the JSON tells
    // them apart: the second row writes "A":null, the third has no A at all.
    EXPECT_EQ(r.cell(2, "A"), std::nullopt);  // not carried
    EXPECT_EQ(r.cell(0, "missing"), std::nullopt);
    // Gives one entry per column, with nullopt where the row has no cell.
    EXPECT_EQ(r.rows.spelled_out(2, 3), (query::Row{std::nullopt, "3", std::nullopt}));
}

TEST(Rows, MovingColumnsKeepsTheLaterOfTwoCellsThatMeet) {
    query::Rows rows;
    rows.add_row();
    rows.add_cell(0, "a");
    rows.add_cell(1, "b");
    rows.add_cell(2, "c");
    rows.add_row();
    rows.add_cell(2, "d");
    rows.add_cell(1, std::nullopt);
    // The list is indexed by the old column and holds the new one. In the first row "a" and "c"
    // both land in 5 and "c" stays, so its three cells become two.
    rows.move_columns({5, 3, 5});  // 0 and 2 meet in 5
    EXPECT_EQ(rows.spelled_out(0, 6), (query::Row{std::nullopt, std::nullopt, std::nullopt, "b", std::nullopt, "c"}));
    EXPECT_EQ(rows.spelled_out(1, 6),
              (query::Row{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "d"}));
    EXPECT_EQ(rows.cell_count(0), 2u);
    EXPECT_EQ(rows.cell_count(1), 2u);
}

TEST(Rows, KeepingTheFirstRowsDropsTheRestAndLetsRowsFollow) {
    query::Rows rows;
    for (const char* text : {"a", "b", "c"}) {
        rows.add_row();
        rows.add_cell(0, text);
        rows.add_cell(1, std::nullopt);
    }
    // A limit above the number of rows changes nothing.
    rows.keep_first(5);
    EXPECT_EQ(rows.size(), 3u);
    rows.keep_first(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.spelled_out(1, 2), (query::Row{"b", std::nullopt}));
    // A row added afterwards starts clean, even in the columns the dropped row had.
    rows.add_row();
    rows.add_cell(1, "z");
    EXPECT_EQ(rows.spelled_out(2, 2), (query::Row{std::nullopt, "z"}));
    // The row before the new one still has its own two cells, so the added cell went to the new
    // row alone.
    EXPECT_EQ(rows.cell_count(1), 2u);
    rows.keep_first(0);
    EXPECT_TRUE(rows.empty());
}

TEST(QueryParamJson, ObjectAndArrayFormsReadAlike) {
    // The array form goes by position: name, value, type, format. The object form ignores the
    // unknown key id, and a missing format reads the same as null.
    const auto object = json::parse_text<std::vector<query::QueryParam>>(
        R"([{"id":"p1","name":":a","value":"1","paramType":"NUMBER"},["b","","STRING",null]])");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ((*object)[0], (query::QueryParam{":a", "1", "NUMBER", std::nullopt}));
    EXPECT_EQ((*object)[1], (query::QueryParam{"b", "", "STRING", std::nullopt}));
    // Column 50 is where the 7 stands, so the message points at the wrong value itself.
    EXPECT_EQ(json::parse_text<query::QueryParam>(R"({"name":"a","value":"1","paramType":"S","format":7})").error(),
              "invalid type: integer `7`, expected a string at line 1 column 50");
}

}  // namespace
}  // namespace qv::test
