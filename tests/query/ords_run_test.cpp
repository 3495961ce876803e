// The ORDS engine: against the local stand-in the exact request, every failure text and the server-side
// row cap; the endpoint URL, the bind body, the column metadata and the bind-refusal test as tables.
#include "query/ords_run.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/http/encoding.hpp"
#include "fakes/fake_oracle.hpp"

namespace qv::test {
namespace {

using query::QueryParam;

// The connection is untidy on purpose: the base URL ends in "/" and the schema has blanks around
// it. The target /ords/admin/_/sql expected below holds only if both are cleaned when the URL is
// built. User name and password are read from the fake's options, so client and server cannot
// drift apart.
connections::Connection atp_for(const fakes::FakeOracle& fake) {
    connections::Connection c;
    c.id = "c1";
    c.nickname = "ATP test";
    c.base_url = fake.base_url() + "/";
    c.username = fake.options().username;
    c.password = fake.options().password;
    c.atp_schema = " admin ";
    c.kind = "atp";
    c.auth_type = "sso";  // ORDS always goes with Basic
    c.sso_token = "unused";
    return c;
}

// googletest builds a new fixture for each test, so table rows, recorded requests, canned answers
// and switches of the fake do not leak between tests. Within one test they stay until they are
// reset.
class OrdsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ten rows, n from 1 to 10. The paging test and the count after the refused delete depend
        // on this number, so a change here must be carried over to them.
        fake_.exec(
            "CREATE TABLE t (n INTEGER, s TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),"
            "(6,'f'),(7,'g'),(8,'h'),(9,'i'),(10,'j');");
        conn_ = atp_for(fake_);
    }

    // Uses EXPECT_FALSE because the ASSERT macros need a function that returns void. If the call
    // succeeds after all, the empty string comes back instead of reading an error that is not
    // there, and the caller's comparison fails as well.
    std::string run_error(std::string_view sql, const std::vector<QueryParam>& params = {}) {
        auto answer = query::ords_execute(conn_, sql, params);
        EXPECT_FALSE(answer);
        return answer ? std::string() : answer.error();
    }

    fakes::FakeOracle fake_;
    connections::Connection conn_;
};

TEST_F(OrdsRunTest, SendsTheStatementAsSqlOrWithBindsAsJson) {
    ASSERT_TRUE(query::ords_execute(conn_, "  select 1 from dual ", {}));
    ASSERT_TRUE(query::ords_execute(conn_, "select 1 from dual;", {}));
    // The statement has no :z, yet that bind is sent too: binds are passed on as given and not
    // matched against the text. One bind is enough to switch the whole request from plain SQL to
    // JSON.
    ASSERT_TRUE(query::ords_execute(conn_, "select s from t where n = :n",
                                    {{"n", "2", "NUMBER", std::nullopt}, {"z", "x", "STRING", std::nullopt}}));
    ASSERT_TRUE(query::ords_execute(conn_, "select 1 from dual -- one row", {}));
    const auto seen = fake_.requests();
    // An ASSERT, because seen[0] to seen[3] are indexed below and a shorter list would be read
    // past its end.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/ords/admin/_/sql");
        EXPECT_EQ(r.header("authorization"), http::basic_authorization("ADMIN", "Welcome1"));
        EXPECT_EQ(r.header("accept"), "application/json");
    }
    EXPECT_EQ(seen[0].header("content-type"), "application/sql");
    // The blanks at both ends are gone and one ";" is added. The next request already had its ";"
    // and gets no second one, so both bodies are the same.
    EXPECT_EQ(seen[0].body, "select 1 from dual;");
    EXPECT_EQ(seen[1].body, "select 1 from dual;");
    EXPECT_EQ(seen[2].header("content-type"), "application/json");
    // Keys are compared as text, so their order counts: data_type, name, value, and binds before
    // statementText. The NUMBER value 2 goes without quotes, while STRING is sent under the Oracle
    // name VARCHAR2 with a quoted value.
    EXPECT_EQ(
        seen[2].body,
        R"({"binds":[{"data_type":"NUMBER","name":"n","value":2},{"data_type":"VARCHAR2","name":"z","value":"x"}],)"
        R"("statementText":"select s from t where n = :n;"})");
    EXPECT_EQ(seen[3].body, "select 1 from dual -- one row\n;");  // not inside the comment
}

TEST_F(OrdsRunTest, ReadsRowsAndRefusals) {
    auto answer = query::ords_execute(conn_, "select n, s from t where n = :n", {{"n", "2", "NUMBER", std::nullopt}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->columns, (std::vector<std::string>{"n", "s"}));
    EXPECT_EQ(answer->items.item_json(0), R"({"n":2,"s":"b"})");

    // A statement the database refuses still gives an answer, with the reason in its error field.
    // Callers therefore have two places to look: the result of the call, then answer->error.
    auto refused = query::ords_execute(conn_, "select * from missing", {});
    ASSERT_TRUE(refused) << refused.error();  // not a failure of the call
    EXPECT_EQ(refused->error, "?: ORA-00942: table or view does not exist");
}

TEST_F(OrdsRunTest, FailureTexts) {
    // 300 characters of two bytes make 600 bytes. The expected text keeps 500 bytes, that is 250
    // whole characters, and adds an ellipsis. A limit counted in characters would not have cut
    // this body at all.
    std::string long_body;
    for (int i = 0; i < 300; ++i)
        long_body += "\xC3\xA9";  // 600 bytes of two-byte characters
    // The "%" marks the place of the HTTP status. It must stay the only one in the text, since
    // with_code replaces just the first it finds.
    const std::string binds_refused =
        "This ORDS endpoint refused the bind parameters (%). Autonomous Database connections take binds only if the "
        "endpoint's SQL service accepts them \u2014 put the values into the statement itself, or clear the parameter "
        "panel, and run it again.";
    auto with_code = [&](std::string code) {
        std::string t = binds_refused;
        return t.replace(t.find('%'), 1, code);
    };
    const std::vector<QueryParam> binds = {{"a", "1", "STRING", std::nullopt}};
    // with_binds decides whether the call carries a parameter. The same status and body can lead
    // to different texts depending on it, as the two "Missing statementTEXT" cases show.
    struct Case {
        std::string name;
        fakes::CannedResponse answer;
        bool with_binds;
        std::string error;
    };
    // The redirect text gives status and reason but leaves out the Location target. With binds,
    // status 400 is a refusal whatever the body says, while 500 needs the hint in the body, which
    // is matched without regard to case. In the last case the lone byte E9 is not valid UTF-8 and
    // comes out as U+FFFD, so that the error text itself stays valid.
    const Case cases[] = {
        {"redirect, no location",
         {302, {{"Location", "https://login.example.com/"}}, ""},
         false,
         "Server redirected (302 Found) instead of answering"},
        {"failed status",
         {401, {}, R"({"code":"Unauthorized"})"},
         false,
         R"(ORDS call failed (401): {"code":"Unauthorized"})"},
        {"long body cut on a character",
         {500, {}, long_body},
         false,
         "ORDS call failed (500): " + long_body.substr(0, 500) + "\u2026"},
        {"refusal by status", {400, {}, "bad"}, true, with_code("400")},
        {"refusal by body", {500, {}, "Missing statementTEXT"}, true, with_code("500")},
        {"same body without binds",
         {500, {}, "Missing statementTEXT"},
         false,
         "ORDS call failed (500): Missing statementTEXT"},
        {"not JSON",
         {200, {}, "<html>maintenance</html>"},
         false,
         "ORDS answered with something that isn't JSON: expected value at line 1 column 1"},
        {"lossy body", {503, {}, "caf\xE9"}, false, "ORDS call failed (503): caf\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the count of requests at the end of the loop body would include those of
        // earlier cases.
        fake_.clear_records();
        fake_.push_canned(c.answer);
        EXPECT_EQ(run_error("select :a from dual", c.with_binds ? binds : std::vector<QueryParam>{}), c.error);
        EXPECT_EQ(fake_.requests().size(), 1u);  // a redirect is never followed
    }

    // Here the fake itself refuses the binds, with 415, instead of playing a canned answer. The
    // switch is turned off again because the checks below use the same fake.
    fake_.set_refuse_binds(true);
    EXPECT_EQ(run_error("select :a from dual", binds), with_code("415"));
    fake_.set_refuse_binds(false);

    // The body breaks off after the headers have arrived, which has its own prefix, distinct from
    // "Request failed: " for calls that get no response.
    fake_.set_truncate_body(true);
    EXPECT_TRUE(run_error("select 1 from dual").starts_with("Failed to read response body: "));
    fake_.set_truncate_body(false);

    // A copy, so that conn_ keeps pointing at the fake.
    auto nowhere = conn_;
    // Port 1 on the loopback address normally has no listener, so connecting fails at once. The
    // empty base URL below must end in the same kind of error.
    nowhere.base_url = "http://127.0.0.1:1";
    EXPECT_TRUE(query::ords_execute(nowhere, "select 1 from dual", {}).error().starts_with("Request failed: "));
    nowhere.base_url = "";
    EXPECT_TRUE(query::ords_execute(nowhere, "select 1 from dual", {}).error().starts_with("Request failed: "));
}

// ords_run sends three statements in one request: the opening of a read-only transaction, the
// caller's text and a rollback. The answer holds only what belongs to the caller's text.
TEST_F(OrdsRunTest, TheAssistantsStatementRunsInsideAReadOnlyTransaction) {
    auto answer = query::ords_run(conn_, "select n from t where n = 2 -- two", {});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->items.item_json(0), R"({"n":2})");
    // Three statements went out, but the two around the caller's are not counted.
    EXPECT_EQ(answer->statement_count, 1u);
    ASSERT_EQ(fake_.requests().size(), 1u);
    // The line break before ";" is essential: on the same line the ";" would belong to the comment
    // "-- two", and the statement would run on into the rollback.
    EXPECT_EQ(fake_.requests()[0].body, "set transaction read only;\nselect n from t where n = 2 -- two\n;\nrollback;");

    // What is not a query is refused by the database inside it; a second statement stays countable.
    auto deleted = query::ords_run(conn_, "delete from t", {});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(deleted->error,
              "?: ORA-01456: may not perform insert/delete/update operation inside a READ ONLY transaction");
    // ords_execute adds no transaction of its own, so this reads the table as it stands. All ten
    // rows are left, which shows that the delete had no effect and not just that an error was
    // reported.
    EXPECT_EQ(query::ords_execute(conn_, "select count(*) c from t", {})->items.item_json(0), R"({"c":10})");
    EXPECT_EQ(query::ords_run(conn_, "select 1 from dual; select 2 from dual", {})->statement_count, 2u);

    // The canned replies below are put together from these three items, in the order of the
    // statements sent: transaction, caller's statement, rollback.
    const std::string refused =
        R"({"errorCode":1453,"errorMessage":"ORA-01453: SET TRANSACTION must be first statement of transaction"})";
    const std::string rows = R"({"resultSet":{"items":[{"n":2}]}})";
    const std::string done = R"({"response":[],"result":0})";
    struct Case {
        std::string name;
        std::string items;
        std::string error;
    };
    // An answer is given only if the first and the last item are free of errors and something lies
    // between them. In the second and third case the rows did arrive, but they are withheld,
    // because the read-only frame around them did not hold.
    const Case cases[] = {
        {"only the statements around it", done + "," + done, std::string(query::text::kReadOnlyNotRun)},
        {"no read-only transaction", refused + "," + rows + "," + done,
         std::string(query::text::kReadOnlyRefused) +
             "?: ORA-01453: SET TRANSACTION must be first statement of transaction"},
        {"no rollback", done + "," + rows + "," + R"({"errorMessage":"ORA-03113: end-of-file"})",
         std::string(query::text::kReadOnlyRefused) + "?: ORA-03113: end-of-file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is 200 throughout, so the failure has to be found in the items.
        fake_.push_canned({200, {{"Content-Type", "application/json"}}, R"({"items":[)" + c.items + "]}"});
        auto failed = query::ords_run(conn_, "select n from t", {});
        // "answered" stands in for a call that succeeded, so the mismatch is reported under the
        // case's name instead of reading an error that is not there.
        EXPECT_EQ(failed ? std::string("answered") : failed.error(), c.error);
    }
}

// Does not use the fixture, because TLS has to be chosen in the options before the fake is
// constructed.
TEST(OrdsRunTls, CertificateCheckedUnlessTheConnectionAllowsInvalidOnes) {
    fakes::FakeOracleOptions options;
    options.tls = true;
    fakes::FakeOracle fake(options);
    auto conn = atp_for(fake);
    const auto checked = query::ords_execute(conn, "select 1 from dual", {});
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().starts_with("Request failed: ")) << checked.error();
    // The same connection object is used again with only this flag changed, so the different
    // outcome can come from nothing else.
    conn.allow_invalid_certs = true;
    const auto unchecked = query::ords_execute(conn, "select 1 from dual", {});
    ASSERT_TRUE(unchecked) << unchecked.error();
    EXPECT_EQ(unchecked->items.item_json(0), R"({"1":1})");
}

TEST_F(OrdsRunTest, ARowCapOnTheServerDoesNotCutThePage) {
    // The server now returns at most 3 rows per statement, whatever the statement asks for. A
    // client that took the first short reply for the end of the data would return 3 rows instead
    // of 8.
    fake_.set_ords_row_cap(3);
    auto page = query::ords_fetch_page(conn_, "select n from t order by n", {}, 1, 8);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->items.size(), 8u);
    // Offset 1 skips the row with n = 1, so the page runs from 2 to 9.
    EXPECT_EQ(page->items.item_json(0), R"({"n":2})");
    EXPECT_EQ(page->items.item_json(7), R"({"n":9})");
    // After each reply the offset grows and the count shrinks by the rows received: 3 of 8 leaves
    // 5 from offset 4, 3 more leaves 2 from offset 7, and those 2 complete the page.
    EXPECT_EQ(fake_.statements(),
              (std::vector<std::string>{
                  "select * from (select n from t order by n) offset 1 rows fetch next 8 rows only;",
                  "select * from (select n from t order by n) offset 4 rows fetch next 5 rows only;",
                  "select * from (select n from t order by n) offset 7 rows fetch next 2 rows only;",
              }));

    // The end of the rows ends the page, however the cap falls.
    fake_.clear_records();
    // Offset 6 leaves the rows 7 to 10. The first statement brings 7, 8 and 9, the second only 10,
    // and no third is sent although 8 rows were asked for.
    auto tail = query::ords_fetch_page(conn_, "select n from t order by n", {}, 6, 8);
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->items.size(), 4u);
    EXPECT_FALSE(tail->has_more);
    EXPECT_EQ(fake_.statements().size(), 2u);
}

TEST(OrdsSqlUrl, JoinsBaseAndSchemaAsOneSegment) {
    struct Case {
        std::string_view base;
        std::string_view schema;
        std::string_view url;
    };
    // Slashes at the end of the base and blanks and slashes around the schema are dropped, but the
    // schema keeps its case. Dots need explicit treatment, since ordinary percent-encoding leaves
    // them alone and ".." would then be resolved as a step up. An empty schema is no error and
    // leaves an empty segment.
    const Case cases[] = {
        {"https://db.example.com//", "  /Admin/ ", "https://db.example.com/ords/Admin/_/sql"},
        {"https://db.example.com/", "admin", "https://db.example.com/ords/admin/_/sql"},
        // the schema is one path segment: it can neither add segments nor a query, nor climb up
        {"https://db.example.com", "a/b?c#d", "https://db.example.com/ords/a%2Fb%3Fc%23d/_/sql"},
        {"https://db.example.com", "..", "https://db.example.com/ords/%2E%2E/_/sql"},
        {"https://db.example.com", "", "https://db.example.com/ords//_/sql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        connections::Connection conn;
        conn.base_url = c.base;
        conn.atp_schema = c.schema;
        EXPECT_EQ(query::ords_sql_url(conn).value(), c.url);
    }
}

TEST(OrdsBinds, TypedAndWrittenInKeyOrder) {
    struct Case {
        QueryParam param;
        std::string_view json;
    };
    // JSON allows neither a leading "+", a bare "." nor leading zeros, so "+.5" becomes 0.5 and
    // "-007." becomes -7. 1e-400 is too small for a double and still goes as a number, while 1e400
    // overflows and goes as text.
    const Case cases[] = {
        {{"p", "12.5", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":12.5})"},
        // the number's text goes as it is: no trip through a double
        {{"p", "12", "number", {}}, R"({"data_type":"NUMBER","name":"p","value":12})"},
        {{"p", " 12345678901234567890.123456789 ", "NUMBER", {}},
         R"({"data_type":"NUMBER","name":"p","value":12345678901234567890.123456789})"},
        {{"p", "+.5", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":0.5})"},
        {{"p", "-007.", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":-7})"},
        {{"p", "1e-400", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":1e-400})"},
        // what is no finite number goes as the text it was
        {{"p", "1e400", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":"1e400"})"},
        {{"p", "abc", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":"abc"})"},
        {{"p", "", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":""})"},
        {{"p", " inf", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":" inf"})"},
        {{"p", "0x1A", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":"0x1A"})"},
        {{":d", "2024-01-31", "date", "YYYY-MM-DD"}, R"({"data_type":"DATE","name":":d","value":"2024-01-31"})"},
        {{"s", "5", " NUMBER", {}}, R"({"data_type":"VARCHAR2","name":"s","value":"5"})"},  // no trimming
        {{"s", "x\"y", "", {}}, R"({"data_type":"VARCHAR2","name":"s","value":"x\"y"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string body = query::ords_bind_request_body("select :p from dual", {c.param});
        EXPECT_EQ(body, R"({"binds":[)" + std::string(c.json) + R"(],"statementText":"select :p from dual;"})");
    }
}

TEST(ColumnMetaFromOrds, MapsNamesTypesAndSizes) {
    struct Case {
        std::string_view entry;
        // The members follow the order name, family, type label, type code, type name, maximum
        // length. The type code stays empty in every case here.
        query::ColumnMeta meta;
    };
    using query::ColumnMeta;
    // jsonColumnName wins over columnName when it is a string. The label is the type name trimmed
    // and in upper case, while the type name itself is kept as received, as " char " shows. A
    // length is added to the label for VARCHAR2 and CHAR, but not for NUMBER or UROWID, though
    // their size is still recorded.
    const Case cases[] = {
        {R"j({"columnName":"NAME","jsonColumnName":"name","columnTypeName":"VARCHAR2","precision":10})j",
         {"name", "text", "VARCHAR2(10)", {}, "VARCHAR2", 10}},
        {R"j({"columnName":"N","columnTypeName":"NUMBER","precision":7,"scale":2})j",
         {"N", "number", "NUMBER", {}, "NUMBER", 7}},
        {R"j({"columnName":"C","columnTypeName":" char ","columnSize":3})j", {"C", "text", "CHAR(3)", {}, " char ", 3}},
        {R"j({"columnName":"R","columnTypeName":"RAW","precision":0})j", {"R", "binary", "RAW", {}, "RAW", 0}},
        {R"j({"columnName":"T","columnType":"TIMESTAMP(6) WITH TIME ZONE"})j",
         {"T", "timestamp", "TIMESTAMP(6) WITH TIME ZONE", {}, "TIMESTAMP(6) WITH TIME ZONE", {}}},
        {R"j({"columnName":"I","columnTypeName":"interval day(2) to second(6)"})j",
         {"I", "interval", "INTERVAL DAY(2) TO SECOND(6)", {}, "interval day(2) to second(6)", {}}},
        {R"j({"columnName":"D","columnTypeName":"DATE"})j", {"D", "date", "DATE", {}, "DATE", {}}},
        {R"j({"columnName":"L","columnTypeName":"CLOB"})j", {"L", "lob", "CLOB", {}, "CLOB", {}}},
        {R"j({"columnName":"U","columnTypeName":"UROWID","precision":4000})j",
         {"U", "binary", "UROWID", {}, "UROWID", 4000}},
        // a type that carries its own length matches none of the plain names
        {R"j({"columnName":"V","columnTypeName":"VARCHAR2(20)"})j",
         {"V", "other", "VARCHAR2(20)", {}, "VARCHAR2(20)", {}}},
        {R"j({"columnName":"X","columnTypeName":"SDO_GEOMETRY"})j",
         {"X", "other", "SDO_GEOMETRY", {}, "SDO_GEOMETRY", {}}},
        {R"j({"columnName":"E","columnTypeName":"  "})j", {"E", "other", "", {}, "  ", {}}},
        // no type name: nothing known; a numeric columnType and a fractional size do not count
        {R"j({"columnName":"Q","columnType":2,"precision":1.5})j", {"Q", "other", "UNKNOWN", {}, {}, {}}},
        {R"j({"jsonColumnName":7,"columnName":"K","precision":18446744073709551615})j",
         {"K", "other", "UNKNOWN", {}, {}, {}}},
        {R"j({})j", {"", "other", "UNKNOWN", {}, {}, {}}},
        {R"j(42)j", {"", "other", "UNKNOWN", {}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto columns = query::column_meta_from_ords({boost::json::parse(c.entry)});
        // Even an entry that is no object gives one column, so columns keep the same positions as
        // the entries.
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns[0], c.meta);
    }
}

TEST(OrdsRefusedBinds, ByStatusOrBody) {
    struct Case {
        std::uint16_t status;
        std::string_view body;
        bool refused;
    };
    // The first four statuses count as a refusal even with an empty body. With others the body
    // decides, so a database error under 500, a failed login or a wrong path keeps its own
    // message.
    const Case cases[] = {
        {400, "", true},
        {405, "", true},
        {406, "", true},
        {415, "", true},
        {500, "missing StatementText", true},
        {500, "415 Unsupported Media Type", true},
        {500, "ORA-00942", false},
        {401, "Unauthorized", false},
        {404, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(query::ords_refused_binds(c.status, c.body), c.refused);
    }
}

}  // namespace
}  // namespace qv::test
