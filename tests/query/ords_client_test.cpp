// The ORDS client against the local stand-in: the exact request, every failure text, and the
// server-side row cap.
#include "query/ords_client.hpp"

#include <gtest/gtest.h>

#include "core/http/encoding.hpp"
#include "fakes/fake_oracle.hpp"

namespace qv::test {
namespace {

using query::QueryParam;

// Runs SQL through the ORDS client against a fake server and checks the request, the rows and the
// text of failures. The fixture's table t gives statements real rows to answer from, while a
// canned answer replaces the server's own. ords_execute sends one statement; ords_fetch_page sends
// as many as a row cap makes necessary. The connections come from atp_for, with a trailing slash,
// a padded schema name and an SSO token, which the client must clean up or ignore.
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

class OrdsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_.exec(
            "CREATE TABLE t (n INTEGER, s TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),"
            "(6,'f'),(7,'g'),(8,'h'),(9,'i'),(10,'j');");
        conn_ = atp_for(fake_);
    }

    // An unexpected success is recorded as a failure and gives an empty text, so error() is never
    // read from an answer that has none.
    std::string run_error(std::string_view sql, const std::vector<QueryParam>& params = {}) {
        auto answer = query::ords_execute(conn_, sql, params);
        EXPECT_FALSE(answer);
        return answer ? std::string() : answer.error();
    }

    fakes::FakeOracle fake_;
    connections::Connection conn_;
};

TEST_F(OrdsClientTest, SendsTheStatementAsSqlOrWithBindsAsJson) {
    // Spaces around the statement go and a semicolon is added; the next call already ends in one
    // and gets no second.
    ASSERT_TRUE(query::ords_execute(conn_, "  select 1 from dual ", {}));
    ASSERT_TRUE(query::ords_execute(conn_, "select 1 from dual;", {}));
    // z isn't in the statement but is sent all the same. STRING goes out as VARCHAR2, and a NUMBER
    // as a JSON number without quotes.
    ASSERT_TRUE(query::ords_execute(conn_, "select s from t where n = :n",
                                    {{"n", "2", "NUMBER", std::nullopt}, {"z", "x", "STRING", std::nullopt}}));
    ASSERT_TRUE(query::ords_execute(conn_, "select 1 from dual -- one row", {}));
    const auto seen = fake_.requests();
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& r : seen) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/ords/admin/_/sql");
        EXPECT_EQ(r.header("authorization"), http::basic_authorization("ADMIN", "Welcome1"));
        EXPECT_EQ(r.header("accept"), "application/json");
    }
    EXPECT_EQ(seen[0].header("content-type"), "application/sql");
    EXPECT_EQ(seen[0].body, "select 1 from dual;");
    EXPECT_EQ(seen[1].body, "select 1 from dual;");
    EXPECT_EQ(seen[2].header("content-type"), "application/json");
    EXPECT_EQ(
        seen[2].body,
        R"({"binds":[{"data_type":"NUMBER","name":"n","value":2},{"data_type":"VARCHAR2","name":"z","value":"x"}],)"
        R"("statementText":"select s from t where n = :n;"})");
    EXPECT_EQ(seen[3].body, "select 1 from dual -- one row\n;");  // not inside the comment
}

TEST_F(OrdsClientTest, ReadsRowsAndRefusals) {
    auto answer = query::ords_execute(conn_, "select n, s from t where n = :n", {{"n", "2", "NUMBER", std::nullopt}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->columns, (std::vector<std::string>{"n", "s"}));
    EXPECT_EQ(answer->items.item_json(0), R"({"n":2,"s":"b"})");

    // A caller has two places to look: the result for a call that failed, and error inside it for
    // a statement the database refused.
    auto refused = query::ords_execute(conn_, "select * from missing", {});
    ASSERT_TRUE(refused) << refused.error();  // not a failure of the call
    EXPECT_EQ(refused->error, "?: ORA-00942: table or view does not exist");
}

TEST_F(OrdsClientTest, FailureTexts) {
    // The limit counts bytes here: of these 600 bytes 500 are kept, which is 250 whole characters.
    std::string long_body;
    for (int i = 0; i < 300; ++i)
        long_body += "\xC3\xA9";  // 600 bytes of two-byte characters
    const std::string binds_refused =
        "This ORDS endpoint refused the bind parameters (%). Autonomous Database connections take binds only if the "
        "endpoint's SQL service accepts them \u2014 put the values into the statement itself, or clear the parameter "
        "panel, and run it again.";
    auto with_code = [&](std::string code) {
        std::string t = binds_refused;
        return t.replace(t.find('%'), 1, code);
    };
    const std::vector<QueryParam> binds = {{"a", "1", "STRING", std::nullopt}};
    struct Case {
        std::string name;
        fakes::CannedResponse answer;
        bool with_binds;
        std::string error;
    };
    // With binds, status 400 is read as a refusal of them whatever "bad" may mean, and status 500
    // when the body says that statementTEXT is missing. Without binds the same body is an ordinary
    // failure. The redirect text leaves out the location although the answer has one. The lone
    // byte E9 isn't valid UTF-8 and becomes the replacement character.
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
        fake_.clear_records();
        fake_.push_canned(c.answer);
        EXPECT_EQ(run_error("select :a from dual", c.with_binds ? binds : std::vector<QueryParam>{}), c.error);
        EXPECT_EQ(fake_.requests().size(), 1u);  // a redirect is never followed
    }

    // Here the fake itself refuses, with 415. Each switch is turned off again, or the following
    // calls would fail for the wrong reason.
    fake_.set_refuse_binds(true);
    EXPECT_EQ(run_error("select :a from dual", binds), with_code("415"));
    fake_.set_refuse_binds(false);

    fake_.set_truncate_body(true);
    EXPECT_TRUE(run_error("select 1 from dual").starts_with("Failed to read response body: "));
    fake_.set_truncate_body(false);

    // A copy, so conn_ keeps its working address. Nothing is expected to listen on port 1, so the
    // connection fails before there is an answer.
    auto nowhere = conn_;
    nowhere.base_url = "http://127.0.0.1:1";
    EXPECT_TRUE(query::ords_execute(nowhere, "select 1 from dual", {}).error().starts_with("Request failed: "));
    nowhere.base_url = "";
    EXPECT_TRUE(query::ords_execute(nowhere, "select 1 from dual", {}).error().starts_with("Request failed: "));
}

TEST(OrdsClientTls, CertificateCheckedUnlessTheConnectionAllowsInvalidOnes) {
    fakes::FakeOracleOptions options;
    options.tls = true;
    fakes::FakeOracle fake(options);
    auto conn = atp_for(fake);
    // Both calls use the same connection and statement; only the flag differs, so the first
    // failure comes from the certificate check.
    const auto checked = query::ords_execute(conn, "select 1 from dual", {});
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.error().starts_with("Request failed: ")) << checked.error();
    conn.allow_invalid_certs = true;
    const auto unchecked = query::ords_execute(conn, "select 1 from dual", {});
    ASSERT_TRUE(unchecked) << unchecked.error();
    EXPECT_EQ(unchecked->items.item_json(0), R"({"1":1})");
}

TEST_F(OrdsClientTest, ARowCapOnTheServerDoesNotCutThePage) {
    fake_.set_ords_row_cap(3);
    // Skips 1 row and asks for 8. At 3 rows an answer this takes 3 + 3 + 2, with the offset moving
    // from 1 to 4 to 7 and the number wanted falling from 8 to 5 to 2; the rows are n = 2 to 9.
    auto page = query::ords_fetch_page(conn_, "select n from t order by n", {}, 1, 8);
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->items.size(), 8u);
    EXPECT_EQ(page->items.item_json(0), R"({"n":2})");
    EXPECT_EQ(page->items.item_json(7), R"({"n":9})");
    EXPECT_EQ(fake_.statements(),
              (std::vector<std::string>{
                  "select * from (select n from t order by n) offset 1 rows fetch next 8 rows only;",
                  "select * from (select n from t order by n) offset 4 rows fetch next 5 rows only;",
                  "select * from (select n from t order by n) offset 7 rows fetch next 2 rows only;",
              }));

    // The end of the rows ends the page, however the cap falls.
    fake_.clear_records();
    // After 6 rows 4 are left: the first statement brings 7, 8 and 9, the second, from offset 9,
    // just 10, and no third is sent.
    auto tail = query::ords_fetch_page(conn_, "select n from t order by n", {}, 6, 8);
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->items.size(), 4u);
    EXPECT_FALSE(tail->has_more);
    EXPECT_EQ(fake_.statements().size(), 2u);
}

}  // namespace
}  // namespace qv::test
