// Reading ORDS answers straight from the body text.
#include "query/ords_answer.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using query::JsonKind;
using query::OrdsAnswer;

// Checks how an ORDS answer is read from its JSON text into an error, a count of statements,
// column names and rows. The first item decides what is kept: its error message, or else its
// result set. read() is for bodies that must parse; it records a failure and hands back an empty
// answer. result_set() builds the envelope around one statement's metadata and rows. The test of
// refused bodies calls read_ords_answer itself, since read() would count the refusal as a failure.
OrdsAnswer read(std::string_view body) {
    auto answer = query::read_ords_answer(body);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? std::move(*answer) : OrdsAnswer{};
}

// The arguments are pasted in as JSON text without escaping, so a caller passes valid JSON, and
// more is the word true or false.
std::string result_set(std::string_view metadata, std::string_view items, std::string_view more = "false") {
    return R"({"env":{"defaultTimeZone":"UTC"},"items":[{"statementId":1,"resultSet":{"metadata":)" +
           std::string(metadata) + R"(,"items":)" + std::string(items) + R"(,"hasMore":)" + std::string(more) +
           R"(,"limit":10000}}]})";
}

TEST(OrdsAnswer, FirstItemDecides) {
    struct Case {
        std::string_view name;
        std::string body;
        std::optional<std::string> error;
        std::size_t statements = 1;
    };
    // Only a string serves as the code: the number 942 and a missing code both read as "?". A
    // message that isn't a string is no error. With items given twice the second list replaces the
    // first, so its one statement is counted and not the three before it.
    const Case cases[] = {
        {"numeric error code",
         R"({"items":[{"errorCode":942,"errorMessage":"ORA-00942: table or view does not exist"}]})",
         "?: ORA-00942: table or view does not exist"},
        {"string error code", R"({"items":[{"errorMessage":"bad","errorCode":"ORA-1"}]})", "ORA-1: bad"},
        {"error wins over a result set", R"({"items":[{"resultSet":{"items":[{"a":1}]},"errorMessage":"m"}]})", "?: m"},
        {"no error message string", R"({"items":[{"errorCode":"X","errorMessage":5}]})", std::nullopt},
        {"empty items", R"({"items":[]})", std::nullopt, 0},
        {"items not an array", R"({"items":{"errorMessage":"m"}})", std::nullopt, 0},
        {"no items", R"({"env":{}})", std::nullopt, 0},
        {"not an object", R"([1,2])", std::nullopt, 0},
        // a statement without a result set (DML); a later item's error is not looked at, but counted
        {"later error", R"({"items":[{"statementType":"dml","result":1},{"errorMessage":"later"}]})", std::nullopt, 2},
        {"repeated items key", R"({"items":[{},{},{}],"items":[{"errorMessage":"m"}]})", "?: m", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = read(c.body);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.statement_count, c.statements);
        // Holds for the error beside a result set too: the rows of a refused statement are
        // dropped.
        EXPECT_TRUE(answer.columns.empty());
        EXPECT_TRUE(answer.items.empty());
        EXPECT_FALSE(answer.has_more);
    }
}

TEST(OrdsAnswer, ResultSetKeepsRowsAsSent) {
    // The body is a temporary that is gone before the checks run, so the answer must hold its own
    // text.
    const auto answer =
        read(result_set(R"([{"columnName":"ID","jsonColumnName":"id","columnTypeName":"NUMBER","precision":38},)"
                        R"({"columnName":"NAME","jsonColumnName":"name","columnTypeName":"VARCHAR2","precision":30}])",
                        R"([{"id":12345678901234567890.1234567890,"name":"caf\u00e9 \"x\""},
            {"name":null,"id":-0.000000000000000000001,"extra":{"a" : [1.50, true, null, "\n"]}},
            "scalar", 7])",
                        "true"));
    // Taken from jsonColumnName, the spelling used as the key in the rows, not from columnName.
    EXPECT_EQ(answer.columns, (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(answer.column_meta[0].type_label, "NUMBER");
    EXPECT_TRUE(answer.has_more);
    const auto& items = answer.items;
    ASSERT_EQ(items.size(), 4u);

    // Numbers keep their exact text, strings are decoded, nested values become compact JSON.
    EXPECT_EQ(query::atp_cell_text(*items.find(0, "id")), "12345678901234567890.1234567890");
    EXPECT_EQ(query::atp_cell_text(*items.find(0, "name")), "caf\u00e9 \"x\"");
    EXPECT_EQ(query::atp_cell_text(*items.find(1, "id")), "-0.000000000000000000001");
    // A null cell is found but has no text; a key the row lacks isn't found at all, as with extra
    // in row 0.
    EXPECT_EQ(query::atp_cell_text(*items.find(1, "name")), std::nullopt);
    EXPECT_EQ(items.find(1, "extra")->kind, JsonKind::Object);
    EXPECT_EQ(query::atp_cell_text(*items.find(1, "extra")), R"({"a":[1.50,true,null,"\n"]})");
    EXPECT_FALSE(items.find(0, "extra"));
    EXPECT_FALSE(items.is_object(2));
    EXPECT_EQ(items.value(2).text, "scalar");
    EXPECT_EQ(items.value(3).kind, JsonKind::Number);
    EXPECT_EQ(items.item_json(1), R"({"name":null,"id":-0.000000000000000000001,"extra":{"a":[1.50,true,null,"\n"]}})");
}

TEST(OrdsAnswer, CellTexts) {
    struct Case {
        std::string_view json;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"null", std::nullopt}, {"true", "true"},          {"false", "false"}, {"-12.50e+3", "-12.50e+3"},
        {"\"\"", ""},           {"\"\\u0041\\t\"", "A\t"}, {"[ ]", "[]"},      {"{ \"k\" : { } }", R"({"k":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto body = result_set("[]", "[{\"c\":" + std::string(c.json) + "}]");
        auto answer = query::read_ords_answer(body);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(query::atp_cell_text(*answer->items.find(0, "c")), c.text);
    }
}

TEST(OrdsAnswer, RepeatedKeysCountLast) {
    // Of two equal keys the last wins at each level shown: the error in the first items is
    // forgotten, a is 2, and hasMore is the string "yes", which doesn't count as true.
    // member_count still counts both members named a.
    const auto answer = read(R"({"items":[{"errorMessage":"first"}],"items":[{"resultSet":{"items":[{"a":1,"a":2}],)"
                             R"("hasMore":true,"hasMore":"yes"}}]})");
    EXPECT_EQ(answer.error, std::nullopt);
    EXPECT_FALSE(answer.has_more);
    EXPECT_EQ(answer.items.find(0, "a")->text, "2");
    EXPECT_EQ(answer.items.member_count(0), 2u);
}

TEST(OrdsAnswer, NotJsonIsRefusedWithThePosition) {
    struct Case {
        std::string_view body;
        std::string_view error;
    };
    // Columns count from 1 and point at the character where reading stopped: in the row with 01,
    // the 0 is column 39 and the 1 after it column 40. 1e400 is refused because it exceeds a
    // double, although numbers are otherwise kept as text.
    const Case cases[] = {
        {"<html>", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"items":[]} x)", "trailing characters at line 1 column 14"},
        {R"({"items":[{"resultSet":{"items":[{"a":01}]}}]})", "invalid number at line 1 column 40"},
        {R"({"items":[{"resultSet":{"items":[{"a":1e400}]}}]})", "number out of range at line 1 column 43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto answer = query::read_ords_answer(c.body);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
    }
}

TEST(OrdsItems, TruncateAndAppendKeepKeysApart) {
    // Both lists have b, second after a here and first in the other one, so an append that matched
    // keys by position would show up as wrong names.
    auto first = read(result_set("[]", R"([{"a":1,"b":"x"},{"a":2,"b":"y"},{"a":3,"b":"z"}])")).items;
    const auto second = read(result_set("[]", R"([{"b":"w","c":4}])")).items;
    first.truncate(2);
    first.append(second);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.item_json(1), R"({"a":2,"b":"y"})");
    EXPECT_EQ(first.item_json(2), R"({"b":"w","c":4})");
    EXPECT_EQ(first.find(2, "c")->text, "4");
    EXPECT_FALSE(first.find(2, "a"));
}

}  // namespace
}  // namespace qv::test
