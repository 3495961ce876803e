// search_tables and describe_table through the dispatcher: every refusal in its order, the answers,
// and that neither reports activity.
#include "tool_harness.hpp"

namespace qv::test {
namespace {

// Three connections, each stopping at a different step: "dev" passes the connection checks,
// "Waiting" is not confirmed, and "Db" has only the atp role, which these tools do not accept.
class CatalogTools : public ::testing::Test {
protected:
    void SetUp() override {
        // The quotes in the nickname make every expected answer and message that names the
        // connection depend on correct escaping.
        harness.add(tool_connection("Dev \"1\"", "dev", {"data"}));
        // The empty second argument leaves the connection without a confirmed status, so calls on
        // it end in not_confirmed.
        harness.add(tool_connection("Waiting", "wait", {"data"}), "");
        harness.add(tool_connection("Db", "db", {"atp"}, "atp"));
    }

    // Tests that leave this out get no_metadata once the other checks have passed. The values must
    // agree with kCatalog, which spells them out as JSON.
    void load_catalog() {
        harness.backend->catalog = std::optional<metadata::MetadataStatus>(metadata::MetadataStatus{
            metadata::MetadataSource{"dev", "Dev \"1\"", "pod.example.com", "user", 1700000000}, 2, "pod.example.com"});
    }

    std::vector<std::string> calls() { return harness.backend->calls(); }

    ToolHarness harness;
};

// The part both tools' answers share, without the opening brace, so that a test can put "{" before
// it and its own keys after it. The keys stand in sorted order, as the answers are compared as
// text.
const std::string kCatalog =
    R"("catalog":{"connection":"Dev \"1\"","host":"pod.example.com","instance":"pod.example.com","loaded_at":1700000000,"table_count":2})";

TEST_F(CatalogTools, RefusalsComeInTheOrderOfTheSteps) {
    struct Case {
        std::string tool;
        std::string arguments;
        std::string code;
    };
    // Several rows hold more than one mistake, and the code tells which check ran first: "nobody"
    // with a limit of "x" gives unknown_connection, so the connection is looked up before the
    // limit is read. A leading space makes a connection name unknown, as it is not trimmed, while
    // letter case is ignored: "DB" finds Db. A limit of 2.0 is refused although its value is
    // whole.
    const std::vector<Case> cases = {
        {"describe_table", R"({"table":"T"})", "invalid_arguments"},
        {"describe_table", R"({"connection":"nobody"})", "unknown_connection"},  // connection before table
        {"describe_table", R"({"connection":" dev \"1\""})", "unknown_connection"},
        {"describe_table", R"({"connection":"DB","table":"T"})", "role_not_enabled"},
        {"describe_table", R"({"connection":"waiting"})", "not_confirmed"},
        {"describe_table", R"({"connection":"dev \"1\"","table":"  "})", "invalid_arguments"},
        {"describe_table", R"({"connection":"dev \"1\"","table":"T"})", "no_metadata"},
        {"search_tables", R"({"connection":5,"query":"x"})", "invalid_arguments"},
        {"search_tables", R"({"connection":"nobody","limit":"x"})", "unknown_connection"},
        {"search_tables", R"({"connection":"Db","query":"x"})", "role_not_enabled"},
        {"search_tables", R"({"connection":"waiting","query":"x"})", "not_confirmed"},
        {"search_tables", R"({"connection":"dev","limit":0})", "invalid_arguments"},
        {"search_tables", R"({"connection":"dev","query":"ap","limit":0})", "invalid_arguments"},
        {"search_tables", R"({"connection":"dev","query":"ap","limit":2.0})", "invalid_arguments"},
        {"search_tables", R"({"connection":"dev","query":"ap"})", "no_metadata"},
    };
    for (const auto& c : cases) {
        const auto outcome = harness.call(c.tool, c.arguments);
        // ASSERT, because reading error() from an outcome that succeeded would be undefined.
        ASSERT_FALSE(outcome) << c.tool << " " << c.arguments;
        EXPECT_EQ(outcome.error().code, c.code) << c.tool << " " << c.arguments;
    }
    // Refused before any column query or search; and no activity from either tool.
    for (const auto& call : calls())
        EXPECT_TRUE(call == "load_connections" || call.starts_with("catalog_info")) << call;
    EXPECT_TRUE(harness.backend->activity().empty());
}

TEST_F(CatalogTools, DescribeTableLooksTheTrimmedUpperCasedNameUp) {
    load_catalog();
    // The answer for the next column query has to be in place before the tool is called.
    harness.backend->column_answers.push_back(std::vector<metadata::ColumnInfo>{
        {"INVOICE_ID", "NUMBER", "Invoice identifier", 1}, {"INVOICE_NUM", "VARCHAR2(50)", "", 2}});
    EXPECT_EQ(
        answer_of(harness.call("describe_table", R"({"connection":"DEV \"1\"","table":" ap_invoices_all\n"})")),
        "{" + kCatalog +
            R"json(,"columns":[{"description":"Invoice identifier","name":"INVOICE_ID","position":1,"type":"NUMBER"},{"description":"","name":"INVOICE_NUM","position":2,"type":"VARCHAR2(50)"}],"table":"AP_INVOICES_ALL"})json");
    // The backend is asked by connection id, not by the nickname the caller passed, and with the
    // blanks and the line break around the table name gone.
    EXPECT_EQ(calls().back(), "table_columns dev AP_INVOICES_ALL");

    // Every letter is upper-cased, not only A to Z.
    harness.backend->column_answers.push_back(std::vector<metadata::ColumnInfo>{});
    // ß becomes SS, so a name of six letters turns into one of seven. An empty column list is what
    // makes the table unknown. The nickname is quoted once for the message and again for the JSON,
    // hence the tripled backslashes.
    EXPECT_EQ(
        refusal_of(harness.call("describe_table", R"({"connection":"dev","table":"straße"})")),
        R"({"error":"unknown_table","hint":"use search_tables on the same connection to find the exact name","message":"STRASSE is not in the catalog loaded for \"Dev \\\"1\\\"\""})");
    EXPECT_EQ(calls().back(), "table_columns dev STRASSE");

    // An error from the column query keeps its text but becomes query_failed, distinct from the
    // unknown_table of an empty list.
    harness.backend->column_answers.push_back(fail("ORA-00942: table or view does not exist"));
    const auto failed = harness.call("describe_table", R"({"connection":"dev","table":"x"})");
    EXPECT_EQ(refusal_of(failed), R"({"error":"query_failed","message":"ORA-00942: table or view does not exist"})");
    EXPECT_EQ(mcp::tool_http_status(failed.error()), 502u);
    EXPECT_TRUE(harness.backend->activity().empty());
}

TEST_F(CatalogTools, SearchTablesAnswersTheCatalogAndTheTablesFound) {
    load_catalog();
    harness.backend->tables =
        std::vector<metadata::TableMeta>{{"AP_INVOICES_ALL", "AP", "Invoices"}, {"AP_INVOICE_LINES_ALL", "AP", ""}};
    EXPECT_EQ(
        answer_of(harness.call("search_tables", R"({"connection":"dev","query":"ap_inv"})")),
        "{" + kCatalog +
            R"(,"tables":[{"application":"AP","description":"Invoices","name":"AP_INVOICES_ALL"},{"application":"AP","description":"","name":"AP_INVOICE_LINES_ALL"}]})");
    // Without a limit the tool asks for 25, and the query goes on as typed, not upper-cased like a
    // table name.
    EXPECT_EQ(calls().back(), "search_catalog_tables dev ap_inv 25");
    EXPECT_TRUE(harness.call("search_tables", R"({"connection":"dev","query":"ap","limit":1000})"));
    // A limit above 200 is lowered to 200 rather than refused: 1000 arrives as 200, while 7 below
    // arrives unchanged.
    EXPECT_EQ(calls().back(), "search_catalog_tables dev ap 200");
    EXPECT_TRUE(harness.call("search_tables", R"({"connection":"dev","query":"ap","limit":7})"));
    EXPECT_EQ(calls().back(), "search_catalog_tables dev ap 7");

    // A failing search is a store_error, unlike the failing column query of describe_table, which
    // is a query_failed.
    harness.backend->tables = fail("catalog file unreadable");
    EXPECT_EQ(refusal_of(harness.call("search_tables", R"({"connection":"dev","query":"ap"})")),
              R"({"error":"store_error","message":"catalog file unreadable"})");
    EXPECT_TRUE(harness.backend->activity().empty());
}

}  // namespace
}  // namespace qv::test
