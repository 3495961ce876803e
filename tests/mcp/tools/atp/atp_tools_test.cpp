// The Autonomous Database tools through the dispatcher on the fake backend, whose ORDS answers are read
// from the body text the service sends: the name check, the row readers, the runner's
// events, the three dictionary tools, and the object source tool's pages and refusals.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "mcp/tools/atp/atp_tools.hpp"
#include "mcp/tools/atp/statement.hpp"
#include "mcp/tools/data/bypass_corpus.hpp"
#include "mcp/tools/tool_harness.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

// One ORDS answer body with a result set of `items` (a JSON array text).
query::OrdsAnswer ords(std::string_view items, bool more = false, std::string_view metadata = "[]") {
    const std::string body = R"({"items":[{"statementId":1,"resultSet":{"metadata":)" + std::string(metadata) +
                             R"(,"items":)" + std::string(items) + R"(,"hasMore":)" + (more ? "true" : "false") +
                             "}}]}";
    auto answer = query::read_ords_answer(body);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? std::move(*answer) : query::OrdsAnswer{};
}

query::OrdsAnswer refused_by_database(std::string_view message) {
    return *query::read_ords_answer(R"({"items":[{"errorCode":"ORA-00942","errorMessage":")" + std::string(message) +
                                    R"("}]})");
}

// Rows {"n": first} .. {"n": first + count - 1}.
std::string numbered_rows(int first, int count) {
    std::string rows = "[";
    for (int n = first; n < first + count; ++n)
        rows += (n > first ? ",{\"n\":" : "{\"n\":") + std::to_string(n) + "}";
    return rows + "]";
}

// Source lines `first`..`last` of one type.
std::string source_rows(std::string_view type, int first, int last) {
    std::string rows = "[";
    for (int line = first; line <= last; ++line) {
        if (line > first) rows += ",";
        rows += R"({"type":")" + std::string(type) + R"(","line":)" + std::to_string(line) + R"(,"text":"l)" +
                std::to_string(line) + R"(\n"})";
    }
    return rows + "]";
}

class AtpToolsTest : public ::testing::Test {
protected:
    AtpToolsTest() {
        auto db = tool_connection("Db", "c-db", {"atp"}, "atp");
        db.atp_schema = "APP";
        harness_.add(db);
    }

    void script(query::OrdsAnswer answer) { harness_.backend->ords_answers.push_back(std::move(answer)); }
    void fail_next(std::string text) { harness_.backend->ords_answers.push_back(fail(std::move(text))); }
    mcp::ToolOutcome call(std::string name, std::string_view arguments) {
        return harness_.call(std::move(name), arguments);
    }
    js::object answer(std::string name, std::string_view arguments) {
        auto outcome = call(std::move(name), arguments);
        EXPECT_TRUE(outcome) << refusal_of(outcome);
        return outcome ? js::parse(mcp::tool_answer_json(*outcome)).as_object() : js::object{};
    }
    // Statements sent before now are no longer listed by `statements`.
    void mark() { seen_ = harness_.backend->calls().size(); }
    // The statements sent since the last mark, in order.
    std::vector<std::string> statements() const {
        std::vector<std::string> sent;
        const auto calls = harness_.backend->calls();
        for (std::size_t i = seen_; i < calls.size(); ++i)
            if (calls[i].starts_with("ords_sql_request c-db ")) sent.push_back(calls[i].substr(22));
        return sent;
    }

    ToolHarness harness_;
    std::size_t seen_ = 0;
};

TEST(AtpNames, PlainOracleNamesOnly) {
    struct Case {
        std::string_view value;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {"  orders ", "ORDERS"}, {"%inv_%", "%INV_%"},       {"stra\u00dfe", "STRASSE"},  {"app.orders", std::nullopt},
        {"o'x", std::nullopt},   {"my table", std::nullopt}, {"caf\u00e9", std::nullopt}, {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value));
        const auto checked = mcp::check_oracle_name_arg(c.value, "table");
        if (c.name) {
            EXPECT_EQ(checked.value_or("refused"), *c.name);
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(json::sorted_json(mcp::tool_error_object(checked.error())),
                      R"({"error":"invalid_arguments","message":"`table` must be a plain Oracle name (letters, )"
                      R"j(digits, _ $ # and % as a wildcard)"})j");
        }
    }
    EXPECT_EQ(mcp::sql_quoted("it's"), "it''s");
    EXPECT_EQ(mcp::sql_quoted("APP$X"), "APP$X");
}

TEST(AtpRows, FieldTextAndInteger) {
    const auto rows =
        ords(R"([{"v":12},{"v":null},{"v":" 42 "},{"v":"4.0"},{"v":4.0},{"v":"-"},{"v":"99999999999999999999"},)"
             R"({"v":"-7"},{"v":true},{}])")
            .items;
    struct Case {
        std::string text;
        std::optional<std::int64_t> integer;
    };
    const Case cases[] = {{"12", 12},
                          {"", std::nullopt},
                          {" 42 ", 42},
                          {"4.0", std::nullopt},
                          {"4.0", std::nullopt},
                          {"-", std::nullopt},
                          {"99999999999999999999", std::nullopt},
                          {"-7", -7},
                          {"true", std::nullopt},
                          {"", std::nullopt}};
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mcp::row_field_text(rows, i, "v"), cases[i].text);
        EXPECT_EQ(mcp::row_field_integer(rows, i, "v"), cases[i].integer);
    }
}

TEST_F(AtpToolsTest, RunnerReportsEachOutcome) {
    script(ords(numbered_rows(1, 3)));
    script(refused_by_database("ORA-00942: table or view does not exist"));
    fail_next("ORDS call failed (connection refused)");
    EXPECT_TRUE(call("atp_run_sql", R"({"connection":"Db","sql":"select n from t"})"));
    EXPECT_EQ(refusal_of(call("atp_run_sql", R"({"connection":"Db","sql":"select n from nope"})")),
              R"({"error":"sql_error","hint":"the statement reached the database and was rejected by it — )"
              R"(check names and syntax","message":"ORA-00942: ORA-00942: table or view does not exist"})");
    EXPECT_EQ(refusal_of(call("atp_run_sql", R"({"connection":"Db","sql":"select n from t"})")),
              R"j({"error":"atp_failed","message":"ORDS call failed (connection refused)"})j");

    const auto events = harness_.backend->activity();
    ASSERT_EQ(events.size(), 6U);
    std::vector<std::string> closing;
    for (std::size_t i = 0; i < events.size(); i += 2) {
        auto started = events[i].as_object();
        auto ended = events[i + 1].as_object();
        EXPECT_EQ(started.at("phase"), "started");
        EXPECT_EQ(started.at("id"), ended.at("id"));
        EXPECT_EQ(started.at("tool"), "atp_run_sql");
        for (const auto key : {"at", "durationMs", "id"})
            ended.erase(key);
        closing.push_back(json::sorted_json(ended));
    }
    EXPECT_NE(events[0].at("id"), events[2].at("id"));
    EXPECT_EQ(closing, (std::vector<std::string>{
                           R"({"connection":"Db","error":null,"phase":"finished","rows":3,"tool":"atp_run_sql"})",
                           R"({"connection":"Db","error":"ORA-00942: ORA-00942: table or view does not exist",)"
                           R"("phase":"failed","rows":0,"tool":"atp_run_sql"})",
                           R"j({"connection":"Db","error":"ORDS call failed (connection refused)","phase":"failed",)j"
                           R"("tool":"atp_run_sql"})"}));
}

TEST_F(AtpToolsTest, AnAnswerOfMoreThanOneStatementIsRefused) {
    script(*query::read_ords_answer(R"({"items":[{"resultSet":{"items":[{"n":1}]}},{"statementType":"dml"}]})"));
    EXPECT_EQ(refusal_of(call("atp_run_sql", R"({"connection":"Db","sql":"select n from t"})")),
              R"({"error":"atp_failed","message":"the service ran more than one statement"})");
}

TEST_F(AtpToolsTest, RunSqlPagesWithALookAheadRowAndKeepsNumbers) {
    script(ords(numbered_rows(1, 11), false, R"([{"columnName":"N","columnTypeName":"NUMBER"}])"));
    auto page = answer("atp_run_sql", R"({"connection":"Db","sql":"select n from t;","max_rows":10})");
    EXPECT_EQ(statements(),
              (std::vector<std::string>{"select * from (select n from t) offset 0 rows fetch next 11 rows only"}));
    EXPECT_EQ(page.at("has_more"), true);
    EXPECT_EQ(page.at("row_count"), 10);
    EXPECT_EQ(page.at("rows").as_array().size(), 10U);
    EXPECT_EQ(page.at("schema"), "APP");
    EXPECT_EQ(json::sorted_json(page.at("columns")), R"(["N"])");

    for (const bool more : {true, false}) {
        script(ords(numbered_rows(1, 10), more));
        EXPECT_EQ(answer("atp_run_sql", R"({"connection":"Db","sql":"select n from t","max_rows":10})").at("has_more"),
                  more);
    }
    script(ords(R"([{"big":9223372036854775807,"s":"9"}])"));
    EXPECT_EQ(js::serialize(answer("atp_run_sql", R"({"connection":"Db","sql":"select big from t"})").at("rows")),
              R"([{"big":9223372036854775807,"s":"9"}])");
}

TEST_F(AtpToolsTest, RunSqlWritesTheAnswerAsItsValueWouldRead) {
    // Members in key byte order at every depth, a repeated key once, escapes, a row that is no object,
    // numbers of several forms: the written answer is the value's sorted text, byte for byte.
    const std::string rows = R"([{"b":12,"a":"x\"y\u0001\u00e9\n","\u00e9":1,"z":null},{"b":-0.5,"a":true,"c":4.25},)"
                             R"({"n":{"z":1,"a":[2,{"y":3,"b":false}]},"a":9223372036854775807},{"a":1,"a":2},7,{}])";
    script(ords(rows, true, R"([{"columnName":"A"},{"columnName":"B"}])"));
    const auto outcome = call("atp_run_sql", R"({"connection":"Db","sql":"select a, b from t","max_rows":10})");
    ASSERT_TRUE(outcome) << refusal_of(outcome);
    ASSERT_NE(outcome->if_written(), nullptr);
    const js::object expected{
        {"columns", js::array{"A", "B"}}, {"connection", "Db"}, {"has_more", true}, {"row_count", 6},
        {"rows", js::parse(rows)},        {"schema", "APP"}};
    EXPECT_EQ(mcp::tool_answer_json(*outcome), json::sorted_json(expected));

    // Number tokens go out as the service wrote them, past what a double holds too.
    script(ords(R"([{"big":123456789012345678901234567890,"e":1.5e3}])"));
    EXPECT_EQ(mcp::tool_answer_json(*call("atp_run_sql", R"({"connection":"Db","sql":"select big from t"})")),
              R"({"columns":[],"connection":"Db","has_more":false,"row_count":1,)"
              R"("rows":[{"big":123456789012345678901234567890,"e":1.5e3}],"schema":"APP"})");
}

TEST_F(AtpToolsTest, RunSqlRefusesBeforeAnythingIsSent) {
    for (const auto& attempt : bypass_attempts()) {
        SCOPED_TRACE(attempt.sql);
        const auto refused = call("atp_run_sql", js::serialize(js::object{{"connection", "Db"}, {"sql", attempt.sql}}));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "not_read_only");
        EXPECT_EQ(refused.error().message, attempt.result);
        EXPECT_EQ(refused.error().hint,
                  "atp_run_sql only runs SELECT statements; nothing else is possible through this server");
    }
    EXPECT_TRUE(statements().empty());
}

TEST_F(AtpToolsTest, OnlyAtpConnectionsPassTheGate) {
    harness_.add(tool_connection("Oic", "c-oic", {"atp"}, "oic"));
    harness_.add(tool_connection("Pod", "c-pod", {"atp"}, "fusion"));
    for (const auto* name : {"Oic", "Pod"}) {
        const std::string arguments = std::string(R"({"connection":")") + name + R"(","sql":"drop table t"})";
        EXPECT_EQ(call("atp_run_sql", arguments).error().code, "role_not_enabled");
        EXPECT_EQ(call("atp_get_source", std::string(R"({"connection":")") + name + R"("})").error().code,
                  "role_not_enabled");
    }
    EXPECT_TRUE(harness_.backend->calls().size() > 0);
    for (const auto& sent : harness_.backend->calls())
        EXPECT_FALSE(sent.starts_with("ords_sql_request")) << sent;
}

TEST_F(AtpToolsTest, SearchTablesOwnerRules) {
    struct Case {
        std::string owner;  // JSON, "" for none
        std::string clause;
        std::string answered;
    };
    const Case cases[] = {
        {R"("all")", "", "ALL"},
        {R"("All")", "", "ALL"},
        {R"(" all")", "owner = 'ALL' and ", "ALL"},
        {R"(" hr ")", "owner = 'HR' and ", "HR"},
        {"42", "owner = 'APP' and ", "APP"},
        {"", "owner = 'APP' and ", "APP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        mark();
        script(ords(R"([{"owner":"APP","table_name":"ORDERS","num_rows":12}])"));
        const std::string owner = c.owner.empty() ? "" : R"(,"owner":)" + c.owner;
        const auto found =
            answer("atp_search_tables", R"({"connection":"Db","pattern":"ord%","limit":5)" + owner + "}");
        EXPECT_EQ(statements(),
                  (std::vector<std::string>{"select owner, table_name, num_rows from all_tables where " + c.clause +
                                            "table_name like 'ORD%' order by owner, table_name fetch "
                                            "first 5 rows only"}));
        EXPECT_EQ(found.at("owner"), js::value(c.answered));
        EXPECT_EQ(found.at("count"), 1);
        EXPECT_FALSE(found.contains("schema"));
    }
    for (const auto* pattern : {"o'r", "my table", "order-lines"})
        EXPECT_EQ(call("atp_search_tables", js::serialize(js::object{{"connection", "Db"}, {"pattern", pattern}}))
                      .error()
                      .message,
                  "`pattern` must be a plain Oracle name (letters, digits, _ $ # and % as a wildcard)");
}

TEST_F(AtpToolsTest, DescribeTable) {
    script(ords(R"([{"column_name":"ID","data_type":"NUMBER","data_length":22,"nullable":"N"}])"));
    EXPECT_EQ(json::sorted_json(answer("atp_describe_table", R"({"connection":"Db","table":"orders"})")),
              R"({"columns":[{"column_name":"ID","data_length":22,"data_type":"NUMBER","nullable":"N"}],)"
              R"("connection":"Db","table":"APP.ORDERS"})");
    script(ords("[]"));
    EXPECT_EQ(refusal_of(call("atp_describe_table", R"({"connection":"Db","table":"nope","owner":"hr"})")),
              R"({"error":"unknown_table","hint":"call atp_search_tables to find its owner, or check the name's )"
              R"(spelling","message":"no table HR.NOPE is visible to this connection"})");
    EXPECT_EQ(statements().back(),
              "select column_name, data_type, data_length, nullable from all_tab_columns where owner = 'HR' and "
              "table_name = 'NOPE' order by column_id");
}

TEST_F(AtpToolsTest, SourcePagesThroughALongBody) {
    struct Page {
        int first, last;
        bool more;
        std::string next;
    };
    const Page pages[] = {{1, 501, true, "501"}, {501, 1001, true, "1001"}, {1001, 1200, false, "null"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.first);
        mark();
        script(ords(source_rows("PACKAGE BODY", page.first, page.last)));
        script(ords(R"([{"status":"VALID"}])"));
        script(ords("[]"));
        const std::string from = page.first > 1 ? R"(,"from_line":)" + std::to_string(page.first) : "";
        auto got =
            answer("atp_get_source", R"({"connection":"Db","name":"billing_pkg","type":"package body")" + from + "}");
        EXPECT_EQ(js::serialize(got.at("next_line")), page.next);
        EXPECT_EQ(got.at("from_line"), page.first);
        EXPECT_EQ(got.at("type"), "PACKAGE BODY");
        EXPECT_EQ(got.at("status"), "VALID");
        EXPECT_EQ(got.at("error_count"), 0);
        EXPECT_TRUE(got.at("source").as_string().starts_with("l" + std::to_string(page.first) + "\n"));
        const auto sent = statements();
        ASSERT_EQ(sent.size(), 3U);
        EXPECT_EQ(sent[0],
                  "select type, line, text from all_source where owner = 'APP' and name = 'BILLING_PKG' "
                  "and type = 'PACKAGE BODY' and line >= " +
                      std::to_string(page.first) + " order by type, line fetch first 501 rows only");
        EXPECT_EQ(sent[1],
                  "select status from all_objects where owner = 'APP' and object_name = 'BILLING_PKG' and "
                  "object_type = 'PACKAGE BODY'");
        EXPECT_EQ(sent[2],
                  "select line, position, attribute, text from all_errors where owner = 'APP' and name = "
                  "'BILLING_PKG' and type = 'PACKAGE BODY' order by sequence fetch first 200 rows only");
    }
}

TEST_F(AtpToolsTest, SourceAnswers) {
    // a spec longer than a page, without `type`: one type on the page, answered
    script(ords(source_rows("PACKAGE", 1, 11)));
    script(ords(R"([{"status":"INVALID"}])"));
    script(ords(R"([{"line":3,"position":7,"attribute":"ERROR","text":"PLS-00201"}])"));
    auto spec = answer("atp_get_source", R"({"connection":"Db","name":"PKG","max_lines":10})");
    EXPECT_EQ(spec.at("type"), "PACKAGE");
    EXPECT_EQ(spec.at("next_line"), 11);
    EXPECT_EQ(spec.at("last_line"), 10);
    EXPECT_EQ(spec.at("status"), "INVALID");
    EXPECT_EQ(json::sorted_json(spec.at("errors")),
              R"([{"attribute":"ERROR","line":3,"position":7,"text":"PLS-00201"}])");
    EXPECT_EQ(spec.at("error_count"), 1);

    // a standalone procedure; the status lookup failing leaves status null
    script(ords(source_rows("PROCEDURE", 1, 2)));
    fail_next("ORDS call failed (timeout)");
    script(ords("[]"));
    auto procedure = answer("atp_get_source", R"({"connection":"Db","name":"P","owner":"  "})");
    EXPECT_EQ(procedure.at("type"), "PROCEDURE");
    EXPECT_TRUE(procedure.at("status").is_null());
    EXPECT_TRUE(procedure.at("next_line").is_null());
    EXPECT_EQ(procedure.at("object"), "APP.P");
    EXPECT_EQ(procedure.at("source"), "l1\nl2\n");

    // a last line that cannot be read still moves on by the lines kept
    script(ords(R"([{"type":"TYPE","line":"x","text":"a"},{"type":"TYPE","line":"y","text":"b"}])"));
    script(ords("[]"));
    script(ords("[]"));
    auto unreadable = answer("atp_get_source", R"({"connection":"Db","name":"T","from_line":7,"max_lines":1})");
    EXPECT_EQ(unreadable.at("last_line"), 0);
    EXPECT_EQ(unreadable.at("next_line"), 8);
}

TEST_F(AtpToolsTest, SourceRefusals) {
    struct Case {
        std::string_view name;
        std::string arguments;
        std::vector<query::OrdsAnswer> answers;
        std::string refusal;
        std::size_t statements;
    };
    const std::string objects = R"([{"object_type":"PACKAGE","status":"VALID"},{"object_type":"PACKAGE BODY"}])";
    const std::string mixed = R"([{"type":"PACKAGE","line":1,"text":"a"},{"type":"PACKAGE BODY","line":1,"text":"b"}])";
    Case cases[] = {
        {"spec and body without type",
         R"({"connection":"Db","name":"PKG"})",
         {ords(mixed)},
         R"({"error":"ambiguous_object","hint":"pass `type` to say which one you want","message":"APP.PKG has source )"
         R"(of more than one type: PACKAGE, PACKAGE BODY"})",
         1},
        {"a table",
         R"({"connection":"Db","name":"ORDERS"})",
         {ords("[]"), ords(R"([{"object_type":"TABLE"}])")},
         R"({"error":"no_source","hint":"tables and views have no source — use atp_describe_table for their )"
         R"(columns","message":"APP.ORDERS is a TABLE and keeps no PL/SQL source"})",
         2},
        {"an unknown name",
         R"({"connection":"Db","name":"NOPE"})",
         {ords("[]"), ords("[]")},
         R"({"error":"unknown_object","hint":"check the name's spelling; if it lives in another schema, pass )"
         R"j(`owner` (atp_search_tables finds tables, atp_run_sql on all_objects finds other objects)","message":"no )j"
         R"(object APP.NOPE is visible to this connection"})",
         2},
        {"a procedure asked for as a body",
         R"({"connection":"Db","name":"P","type":"package body"})",
         {ords("[]"), ords(R"([{"object_type":"PROCEDURE"}])")},
         R"({"error":"unknown_object","hint":"drop `type`, or ask for one of the types listed in this message",)"
         R"("message":"APP.P exists but has no PACKAGE BODY; it is: PROCEDURE"})",
         2},
        {"past the end without type",
         R"({"connection":"Db","name":"PKG","from_line":9000})",
         {ords("[]"), ords(objects)},
         R"({"error":"unknown_object","hint":"the previous page was the last one","message":"APP.PKG has no source )"
         R"(at or after line 9000"})",
         2},
        {"past the end of a listed type",
         R"({"connection":"Db","name":"PKG","type":"PACKAGE","from_line":90})",
         {ords("[]"), ords(objects)},
         R"({"error":"unknown_object","hint":"the previous page was the last one","message":"APP.PKG has no )"
         R"(PACKAGE source at or after line 90"})",
         2},
        {"a listed type without source",
         R"({"connection":"Db","name":"PKG","type":"PACKAGE"})",
         {ords("[]"), ords(objects)},
         R"({"error":"no_source","message":"APP.PKG has no PACKAGE source visible to this connection"})",
         2},
        {"a type that keeps no source",
         R"({"connection":"Db","name":"V","type":"VIEW"})",
         {},
         R"({"error":"invalid_arguments","message":"`type` must be one of PACKAGE, PACKAGE BODY, PROCEDURE, )"
         R"(FUNCTION, TRIGGER, TYPE, TYPE BODY"})",
         0},
        {"a quoted name",
         R"({"connection":"Db","name":"P' or 'x"})",
         {},
         R"({"error":"invalid_arguments","message":"`name` must be a plain Oracle name (letters, digits, _ $ # and )"
         R"j(% as a wildcard)"})j",
         0},
        {"from_line zero",
         R"({"connection":"Db","name":"P","from_line":0})",
         {},
         R"({"error":"invalid_arguments","message":"`from_line` must be a positive integer"})",
         0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        mark();
        harness_.backend->ords_answers.clear();
        for (auto& answer : c.answers)
            script(std::move(answer));
        EXPECT_EQ(refusal_of(call("atp_get_source", c.arguments)), c.refusal);
        EXPECT_EQ(statements().size(), c.statements);
    }
}

}  // namespace
}  // namespace qv::test
