// The stand-ins speak the services' wire formats: checked here with plain requests, so the client
// tests can trust what they talk to.
#include "fakes/fake_oracle.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/http/client.hpp"
#include "core/http/encoding.hpp"

namespace qv::test {
namespace {

// gtest builds a new fixture for each test, so each one gets its own server on a free port with
// its own in-memory database. Rows, records and fault switches set in one test never reach
// another.
class FakeOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ada's note is an empty string while Cy's salary and note are NULL, so both kinds of
        // emptiness are on hand. Counts, offsets and row caps below are worked out for these three
        // rows. Seeding through `exec` leaves no entry in `statements()`, which the tests compare
        // as a whole.
        fake_.exec(
            "CREATE TABLE employees (id INTEGER, name VARCHAR2(20), salary NUMBER(8,2), note TEXT);"
            "INSERT INTO employees VALUES (1, 'Ada', 5000.5, ''), (2, 'Bob', 4000, 'x'), (3, 'Cy', NULL, NULL);");
    }

    // An HTTP refusal such as 401 comes back as an ordinary response for the caller to check. Only
    // a failed exchange marks the test as failed, and the default response returned then lets the
    // test run on without reading an absent value.
    http::Response post(const std::string& path, std::string content_type, std::string body,
                        std::string auth = http::basic_authorization("ADMIN", "Welcome1")) {
        http::Request r;
        r.method = "POST";
        r.url = fake_.base_url() + path;
        r.headers = {{"Authorization", std::move(auth)}, {"Content-Type", std::move(content_type)}};
        r.body = std::move(body);
        auto response = http::send(r);
        EXPECT_TRUE(response) << response.error();
        return response.value_or(http::Response{});
    }

    // Expects 200 even for statements the database refuses, since those are reported inside the
    // answer. Requests that should be turned away as a whole, with 401, 404 or 415, have to go
    // through `post`.
    boost::json::value ords(std::string body, std::string content_type = "application/sql") {
        const auto response = post("/ords/admin/_/sql", std::move(content_type), std::move(body));
        EXPECT_EQ(response.status, 200) << response.body;
        return boost::json::parse(response.body);
    }

    // `auth` has no default here: the Fusion resources take a bearer token as well as basic
    // credentials, so each call says which one it uses.
    http::Response get(const std::string& path, std::string auth) {
        http::Request r;
        r.url = fake_.base_url() + path;
        r.headers = {{"Authorization", std::move(auth)}};
        auto response = http::send(r);
        EXPECT_TRUE(response) << response.error();
        return response.value_or(http::Response{});
    }

    fakes::FakeOracle fake_;
};

TEST_F(FakeOracleTest, OrdsAnswersAQueryAsOrdsDoes) {
    const std::string statement =
        "select id, name, salary, note from employees where id < 3 order by id offset 0 rows fetch next 5 rows only;";
    // Kept as raw text because the spelling of a number (4000, not "4000") and the order of the
    // members are part of what is checked.
    const auto raw = post("/ords/admin/_/sql", "application/sql", statement);
    // Numbers go out as number tokens, the empty string as null.
    EXPECT_NE(raw.body.find(R"("items":[{"id":1,"name":"Ada","salary":5000.5,"note":null},)"
                            R"({"id":2,"name":"Bob","salary":4000,"note":"x"}],"hasMore":false)"),
              std::string::npos)
        << raw.body;
    const auto answer = boost::json::parse(raw.body);
    const auto& item = answer.at("items").at(0).as_object();
    EXPECT_EQ(item.at("statementType"), "query");
    const auto& rs = item.at("resultSet").as_object();
    const auto& meta = rs.at("metadata").as_array();
    // An assertion that stops the test, because the lines below index into the array.
    ASSERT_EQ(meta.size(), 4u);
    // The column name is upper case as in the data dictionary, while the JSON key of the same
    // column is lower case.
    EXPECT_EQ(meta[0].at("columnName"), "ID");
    EXPECT_EQ(meta[0].at("jsonColumnName"), "id");
    EXPECT_EQ(meta[0].at("columnTypeName"), "NUMBER");
    EXPECT_EQ(meta[1].at("columnTypeName"), "VARCHAR2");
    // The 20 comes from the declared type, VARCHAR2(20), not from the length of the values.
    EXPECT_EQ(meta[1].at("precision"), 20);
    // The record keeps the statement exactly as sent, with its closing ";".
    EXPECT_EQ(fake_.statements(), std::vector<std::string>{statement});
}

TEST_F(FakeOracleTest, OrdsBindsDualAndTheRowCap) {
    // The binds are named "lo" and ":n" but used as :LO and :n, so neither letter case nor a
    // leading colon may matter. With lo = 1 the first condition finds Bob and Cy; the second finds
    // Cy again, so the count is 2.
    const auto bound = ords(
        R"({"binds":[{"data_type":"NUMBER","name":"lo","value":1.0},{"data_type":"VARCHAR2","name":":n","value":"Cy"}],)"
        R"("statementText":"select count(*) c from employees where id > :LO or name = :n;"})",
        "application/json");
    EXPECT_EQ(bound.at("items").at(0).at("resultSet").at("items").at(0).at("c"), 2);

    EXPECT_EQ(ords("select dummy from dual").at("items").at(0).at("resultSet").at("items").at(0).at("dummy"), "X");

    // Three rows against a cap of two: two go out, and hasMore has to say that one is left.
    fake_.set_ords_row_cap(2);
    const auto capped = ords("select id from employees order by id");
    EXPECT_EQ(capped.at("items").at(0).at("resultSet").at("items").as_array().size(), 2u);
    EXPECT_EQ(capped.at("items").at(0).at("resultSet").at("hasMore"), true);
}

TEST_F(FakeOracleTest, OrdsRunsAScriptStatementByStatement) {
    // Cut at ";" outside literals, quoted names and comments, at a "/" line and at a blank line; a refused
    // statement does not stop the next; a comment alone is no statement.
    const std::string script =
        "select 'a;b' s, 1 \"c;d\" from dual; select nope from dual;\n"
        "update employees set note = 'y' -- ;\n"
        "where id = 3\n"
        " / \n"
        "select count(*) n\n"
        "from employees where note /* ; */ = 'y'\n"
        "\t\n"
        "-- only a comment\n"
        ";\n";
    const auto answer = ords(script);
    std::vector<std::string> items;
    for (const auto& item : answer.at("items").as_array()) {
        const auto& o = item.as_object();
        const auto& place = o.at("statementPos");
        // Each item is flattened to one string, so a single comparison covers number, type, place
        // and outcome, and a mismatch prints legibly.
        std::string seen = std::to_string(o.at("statementId").as_int64()) + " " +
                           std::string(o.at("statementType").as_string()) + " lines " +
                           std::to_string(place.at("startLine").as_int64()) + "-" +
                           std::to_string(place.at("endLine").as_int64()) + ": ";
        if (o.contains("errorCode"))
            seen += "error " + std::to_string(o.at("errorCode").as_int64());
        else if (o.contains("resultSet"))
            seen += boost::json::serialize(o.at("resultSet").at("items"));
        else
            seen += "result " + boost::json::serialize(o.at("result"));
        items.push_back(std::move(seen));
    }
    // The update changes one row, hence result 1, and the count after it finds that row: a later
    // statement in a script sees what an earlier one wrote. The refused statement still takes
    // number 2.
    EXPECT_EQ(items, (std::vector<std::string>{
                         R"(1 query lines 1-1: [{"s":"a;b","c;d":1}])",
                         "2 query lines 1-1: error 904",
                         "3 dml lines 2-3: result 1",
                         R"(4 query lines 5-6: [{"n":1}])",
                     }));
    // Only a ";" stays with its statement; a "/" line or a blank line is dropped. The refused
    // statement is recorded like the others.
    EXPECT_EQ(fake_.statements(), (std::vector<std::string>{
                                      "select 'a;b' s, 1 \"c;d\" from dual;",
                                      "select nope from dual;",
                                      "update employees set note = 'y' -- ;\nwhere id = 3",
                                      "select count(*) n\nfrom employees where note /* ; */ = 'y'",
                                  }));

    // The records add up over the life of the server, so they are emptied before checking that a
    // script without statements records nothing.
    fake_.clear_records();
    EXPECT_TRUE(ords("-- nothing to run\n/\n").at("items").as_array().empty());
    EXPECT_TRUE(fake_.statements().empty());
}

TEST_F(FakeOracleTest, OrdsRefusalsComeBackAsErrorItems) {
    struct Case {
        std::string statement;
        std::int64_t code;
    };
    // An unknown table, an unknown column and a variable without a bind, each with the number of
    // its ORA- message.
    const Case cases[] = {
        {"select * from missing", 942},
        {"select nope from employees", 904},
        {"select :x from dual", 1008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // `ords` has already checked for status 200, so the refusal can be seen only in the item
        // itself.
        const auto item = ords(c.statement).at("items").at(0);
        EXPECT_EQ(item.at("errorCode"), c.code);
        EXPECT_TRUE(item.at("errorMessage").as_string().starts_with("ORA-"));
    }
}

TEST_F(FakeOracleTest, OrdsChecksCredentialsSchemaAndMediaType) {
    EXPECT_EQ(post("/ords/admin/_/sql", "application/sql", "select 1 from dual", "Basic eDp5").status, 401);
    EXPECT_EQ(post("/ords/other/_/sql", "application/sql", "select 1 from dual").status, 404);
    // The alias in capitals gets past the schema check: the answer is 415 for the media type, not
    // 404 as for the other schema.
    EXPECT_EQ(post("/ords/ADMIN/_/sql", "text/plain", "select 1 from dual").status, 415);
    // From here on a well-formed request with binds is refused; without the switch the same kind
    // of request is served, as the test of binds above shows.
    fake_.set_refuse_binds(true);
    EXPECT_EQ(
        post("/ords/admin/_/sql", "application/json",
             R"({"binds":[{"name":"a","data_type":"VARCHAR2","value":"1"}],"statementText":"select :a from dual"})")
            .status,
        415);
}

TEST_F(FakeOracleTest, FusionRestServesCollectionsAndEcho) {
    // Offset 1 skips Ada and limit 2 takes Bob and Cy. As 1 + 2 reaches the third and last row,
    // hasMore is false.
    const auto page = get("/fscmRestApi/resources/11.13.18.05/employees?limit=2&offset=1", "Bearer fake-sso-token");
    ASSERT_EQ(page.status, 200);
    const auto doc = boost::json::parse(page.body);
    EXPECT_EQ(doc.at("count"), 2);
    EXPECT_EQ(doc.at("hasMore"), false);
    EXPECT_EQ(doc.at("items").at(0).at("name"), "Bob");

    // "+" must arrive as a blank and %26 as "&" inside the value, not as a separator. The query
    // comes back as a list of pairs, which keeps its order.
    const auto echo =
        get("/fscmRestApi/resources/latest/echo/x?q=a+b&n=%26", http::basic_authorization("ADMIN", "Welcome1"));
    ASSERT_EQ(echo.status, 200);
    EXPECT_EQ(boost::json::serialize(boost::json::parse(echo.body).at("query")), R"([["q","a b"],["n","&"]])");

    EXPECT_EQ(get("/fscmRestApi/resources/latest/nothing", "Bearer fake-sso-token").status, 404);
    EXPECT_EQ(get("/fscmRestApi/resources/latest/employees", "Bearer wrong").status, 401);
}

TEST_F(FakeOracleTest, FusionRestPostCreatesARowOrSaysWhyNot) {
    const std::string employees = "/fscmRestApi/resources/latest/employees";
    const auto created = post(employees, "application/json", R"({"id":4,"name":"Di","salary":1.5,"note":null})");
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(boost::json::parse(created.body).at("name"), "Di");
    // Skipping the three seeded rows leaves the new one first on the page.
    const auto page = get(employees + "?offset=3", "Bearer fake-sso-token");
    const auto row = boost::json::parse(page.body).at("items").at(0);
    EXPECT_EQ(row.at("id"), 4);
    EXPECT_EQ(row.at("name"), "Di");
    // Converted to double first, so the check does not depend on which number kind the parser
    // chose.
    EXPECT_EQ(row.at("salary").to_number<double>(), 1.5);
    EXPECT_TRUE(row.at("note").is_null());

    // A body that cannot be a row (not an object, empty, not JSON, a nested value, an ill-formed
    // column name) gets 400, while a well-formed name the table lacks gets 404. The last entry is
    // accepted and adds a row.
    const std::pair<const char*, unsigned> refusals[] = {
        {"[1]", 400},
        {"{}", 400},
        {"not json", 400},
        {R"({"name":["x"]})", 400},
        {R"({"na me":"x"})", 400},
        {R"({"nope":"x"})", 404},                              // no such column
        {R"({"name":"x'); drop table employees; --"})", 201},  // a value stays a value
    };
    for (const auto& [body, status] : refusals) {
        SCOPED_TRACE(body);
        EXPECT_EQ(post(employees, "application/json", body).status, status);
    }
    EXPECT_EQ(post("/fscmRestApi/resources/latest/missing", "application/json", R"({"a":1})").status, 404);
    // The table still answers after the value that spells a drop statement was stored.
    EXPECT_EQ(get(employees, "Bearer fake-sso-token").status, 200);
}

TEST_F(FakeOracleTest, ReportServiceRoutesOperationsToHandlers) {
    // A header element, a line break and a comment stand before the operation, and it carries a
    // prefix of its own. The service has to find it as the first element of the body and take its
    // name without the prefix.
    const std::string envelope =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<soap:Header/><soap:Body>\n <!-- c --><pub:getReportDefinition xmlns:pub=\"x\"><a/></pub:getReportDefinition>"
        "</soap:Body>"
        "</soap:Envelope>";
    const std::string path = "/xmlpserver/services/PublicReportWSSService";
    const auto unserved = post(path, "application/soap+xml; charset=utf-8", envelope);
    EXPECT_EQ(unserved.status, 500);
    EXPECT_NE(unserved.body.find("does not serve getReportDefinition yet"), std::string::npos);

    // The handler repeats a header from the request it is given. `post` sends no SOAPAction, so
    // "ok -" shows both that the handler ran and that it saw the recorded request.
    fake_.set_soap_handler("getReportDefinition", [](const fakes::RecordedRequest& r) {
        return fakes::CannedResponse{
            200, {{"Content-Type", "application/soap+xml"}}, "ok " + r.header("soapaction").value_or("-")};
    });
    EXPECT_EQ(post(path, "application/soap+xml; charset=utf-8", envelope).body, "ok -");
    // The media type is checked even when a handler is set: SOAP 1.2 travels as
    // application/soap+xml, and text/xml belongs to SOAP 1.1.
    EXPECT_EQ(post(path, "text/xml", envelope).status, 415);
}

}  // namespace
}  // namespace qv::test
