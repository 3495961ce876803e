// bip_run_sql against the stand-in's report service: paging, binds, authentication, diagnostics and
// the ways a pod fails.
#include "query/bip_run_sql.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/codec/base64.hpp"
#include "fakes/fake_oracle.hpp"
#include "query/rows_of.hpp"
#include "query/runreport_request.hpp"

namespace qv::test {
namespace {

using query::QueryParam;
using query::Row;

class BipRunSqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string rows;
        for (int i = 1; i <= 45; ++i)
            rows += (i > 1 ? "," : "") +
                    ("(" + std::to_string(i) + ",'r" + std::to_string(i) + "', " + (i % 2 ? "'x'" : "NULL") + ")");
        fake_.exec("CREATE TABLE t (n INTEGER, s VARCHAR(30), odd TEXT); INSERT INTO t VALUES " + rows + ";");
        conn_.nickname = "Pod";
        conn_.base_url = fake_.base_url() + "/";
        conn_.username = "ADMIN";
        conn_.password = "Welcome1";
        conn_.auth_type = "basic";
        conn_.kind = "fusion";
    }

    Result<query::QueryResult> run(std::string_view sql, std::int64_t offset = 0, std::int64_t page_size = -1,
                                   std::uint32_t cap = 20, const std::vector<QueryParam>& params = {}) {
        return query::bip_run_sql(conn_, sql, params, offset, page_size, cap);
    }

    fakes::FakeOracle fake_;
    connections::Connection conn_;
};

TEST_F(BipRunSqlTest, PagesUntilAShortPage) {
    const std::string sql = "select n, s, odd from t order by n";
    auto first = run(sql);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->columns, (std::vector<std::string>{"N", "S", "ODD"}));
    EXPECT_EQ(first->column_meta[0].type_label, "NUMBER");
    EXPECT_EQ(first->column_meta[1].type_label, "VARCHAR2(4000)");
    EXPECT_EQ(first->row_count, 20u);
    EXPECT_EQ(first->max_rows, 20u);
    std::vector<Row> all = rows_of(*first);
    EXPECT_EQ(all[0], (Row{"1", "r1", "x"}));
    EXPECT_EQ(all[1], (Row{"2", "r2", std::nullopt}));

    auto page = *first;
    while (page.row_count >= page.max_rows) {
        auto next = run(sql, static_cast<std::int64_t>(all.size()), page.max_rows);
        ASSERT_TRUE(next) << next.error();
        page = std::move(*next);
        const auto rows = rows_of(page);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    ASSERT_EQ(all.size(), 45u);
    EXPECT_EQ(all.back(), (Row{"45", "r45", "x"}));

    auto past_end = run(sql, 45, 20);
    ASSERT_TRUE(past_end) << past_end.error();
    EXPECT_EQ(past_end->columns.size(), 3u);
    EXPECT_EQ(past_end->row_count, 0u);
}

TEST_F(BipRunSqlTest, PageSizeAndCapDecideMaxRows) {
    struct Case {
        std::int64_t page_size;
        std::uint32_t cap;
        std::uint64_t rows;
        std::uint32_t max_rows;
    };
    const Case cases[] = {
        {-1, 20, 20, 20},
        {50, 20, 45, 50},  // a given page size is not bounded by the cap
        {7, 100000, 7, 7},
        // The data model takes any negative size as none (the cap applies), and a size of 0 returns
        // nothing: a full page never holds 0 rows, so paging always ends.
        {-5, 20, 20, 20},
        {0, 20, 0, 1},
        {-1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_size);
        auto result = run("select n from t order by n", 0, c.page_size, c.cap);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->row_count, c.rows);
        EXPECT_EQ(result->max_rows, c.max_rows);
        EXPECT_LT(result->row_count, std::uint64_t{result->max_rows} + (c.rows == 0 ? 1 : c.rows));
    }
}

TEST_F(BipRunSqlTest, BindsOfEachType) {
    auto result = run("select :name as greeting, :n + 1 as next, :d as day, :empty as blank from dual", 0, -1, 20,
                      {{"name", "héllo", "STRING", std::nullopt},
                       {":n", "41", "NUMBER", std::nullopt},
                       {"d", "2024-01-31", "DATE", "YYYY-MM-DD"},
                       {"empty", "", "STRING", std::nullopt}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->columns, (std::vector<std::string>{"GREETING", "NEXT", "DAY", "BLANK"}));
    EXPECT_EQ(rows_of(*result), (std::vector<Row>{{"héllo", "42", "2024-01-31", std::nullopt}}));

    auto not_number = run("select :n from dual", 0, -1, 20, {{"n", "four", "NUMBER", std::nullopt}});
    ASSERT_FALSE(not_number);
    EXPECT_NE(not_number.error().find("ORA-01722: invalid number"), std::string::npos) << not_number.error();
    auto unbound = run("select :n from dual");
    ASSERT_FALSE(unbound);
    EXPECT_NE(unbound.error().find("ORA-20001"), std::string::npos) << unbound.error();
}

TEST_F(BipRunSqlTest, LongStatementsTravelInThreePieces) {
    // Random text in a comment does not compress: the encoded statement needs all three parameters.
    std::mt19937 rng(11);
    std::string comment;
    for (int i = 0; i < 60000; ++i)
        comment += static_cast<char>('a' + rng() % 26);
    const std::string sql = "select n from t where n < 4 /* " + comment + " */ order by n";
    ASSERT_GT(query::gzip_base64(sql).value().size(), 32000u);
    auto result = run(sql);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(rows_of(*result), (std::vector<Row>{{"1"}, {"2"}, {"3"}}));
}

TEST_F(BipRunSqlTest, LongBindValuesBindWhole) {
    // Past 4000 bytes a value no longer fits a VARCHAR2: it binds whole (as a CLOB on the pod), never as NULL.
    std::string multibyte;
    for (int i = 0; i < 2500; ++i)
        multibyte += "\u00e9";
    auto result =
        run("select length(:v) as len, substr(:v, 4999) as tail, length(:w) as wide from dual", 0, -1, 20,
            {{"v", std::string(4999, 'x') + "yz", "STRING", std::nullopt}, {"w", multibyte, "STRING", std::nullopt}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(rows_of(*result), (std::vector<Row>{{"5001", "xyz", "2500"}}));
}

TEST_F(BipRunSqlTest, DateBindsFollowTheirFormatOrTheSessionDefault) {
    fake_.exec("CREATE TABLE ev (id INTEGER, at DATE); INSERT INTO ev VALUES (1, '2024-01-31'), (2, '2024-02-01');");
    struct Case {
        std::string value;
        std::optional<std::string> format;
        Row row;
    };
    const Case cases[] = {
        {"31-JAN-24", std::nullopt, {"2024-01-31", "1"}},  // the session's DD-MON-RR
        {"01/02/2024", "DD/MM/YYYY", {"2024-02-01", "2"}},
        {"2024-01-31 13:05", "YYYY-MM-DD HH24:MI", {"2024-01-31 13:05:00", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto result = run("select :d as day, (select id from ev where at = :d) as id from dual", 0, -1, 20,
                          {{"d", c.value, "DATE", c.format}});
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(rows_of(*result), (std::vector<Row>{c.row}));
    }
    // ISO text without a format does not read as DD-MON-RR: the pod refuses it, it does not bind NULL.
    auto refused = run("select :d as day from dual", 0, -1, 20, {{"d", "2024-01-31", "DATE", std::nullopt}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("ORA-01843: not a valid month"), std::string::npos) << refused.error();
}

// A statement over t whose encoded form has exactly `target` characters: a comment of random letters,
// as long as gzip and base64 need to get there.
std::string statement_encoding_to(std::size_t target) {
    std::mt19937 rng(3);
    std::string letters(target * 2, ' ');
    for (char& c : letters)
        c = static_cast<char>('a' + rng() % 26);
    const auto statement = [&](std::size_t n) {
        return "select n from t where n < 4 /* " + letters.substr(0, n) + " */ order by n";
    };
    const auto encoded_size = [&](std::size_t n) { return query::gzip_base64(statement(n)).value().size(); };
    std::size_t lo = 0, hi = letters.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (encoded_size(mid) < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (std::size_t n = lo; n < lo + 64; ++n)
        if (encoded_size(n) == target) return statement(n);
    ADD_FAILURE() << "no statement encodes to " << target << " characters";
    return {};
}

TEST_F(BipRunSqlTest, StatementsWhoseLastPieceIsALoneBlankRun) {
    // At these lengths the pieces the data model decodes end exactly where the statement does, and the
    // empty last report parameter (sent as " ") makes a piece of its own.
    for (const std::size_t length : {38500u, 46200u, 53900u, 61600u}) {
        SCOPED_TRACE(length);
        const std::string sql = statement_encoding_to(length);
        ASSERT_EQ(query::gzip_base64(sql).value().size(), length);
        fake_.clear_records();
        auto result = run(sql);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(rows_of(*result), (std::vector<Row>{{"1"}, {"2"}, {"3"}}));
        EXPECT_NE(fake_.requests().back().body.find(
                      "<pub:name>P_QRY2</pub:name><pub:values><pub:item> </pub:item></pub:values>"),
                  std::string::npos);
    }
}

TEST_F(BipRunSqlTest, AuthenticationAndDiagnostics) {
    conn_.password = "s3cret-pass";
    testing::internal::CaptureStderr();
    auto refused = run("select 1 from dual");
    const std::string log = testing::internal::GetCapturedStderr();
    // A refused login answers 401 with an empty body.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "SOAP call failed (401 Unauthorized). Response:\n");
    const auto sent = fake_.requests().back();
    EXPECT_EQ(sent.header("soapaction"), "runReport");
    EXPECT_EQ(sent.header("content-type"), "application/soap+xml; charset=utf-8");
    EXPECT_TRUE(sent.header("authorization").value_or("").starts_with("Basic "));
    EXPECT_NE(log.find("[fusion_client] POST " + fake_.base_url() +
                       "/xmlpserver/services/PublicReportWSSService connection=Pod user=ADMIN report="
                       "/~ADMIN/Velisto/VelistoReport.xdo params=0 sql_len=18 envelope_len="),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[fusion_client] sql=select 1 from dual\n"), std::string::npos);
    EXPECT_NE(log.find("[fusion_client] full request envelope:\n<?xml"), std::string::npos);
    EXPECT_NE(log.find("[fusion_client] extracted fault: None"), std::string::npos);
    EXPECT_EQ(log.find("Authorization"), std::string::npos);
    EXPECT_EQ(log.find(sent.header("authorization").value_or("-").substr(6)), std::string::npos);

    conn_.auth_type = "sso";
    conn_.sso_token = std::nullopt;
    fake_.clear_records();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("select 1 from dual").error(),
              "This connection uses SSO but hasn't logged in yet \u2014 click Login in Connections.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fake_.requests().empty());

    conn_.sso_token = "fake-sso-token";
    auto bearer = run("select 1 as one from dual");
    ASSERT_TRUE(bearer) << bearer.error();
    EXPECT_EQ(fake_.requests().back().header("authorization"), "Bearer fake-sso-token");

    conn_.auth_type = "SSO";  // not exactly "sso": Basic
    conn_.password = "Welcome1";
    ASSERT_TRUE(run("select 1 from dual"));
    EXPECT_TRUE(fake_.requests().back().header("authorization").value_or("").starts_with("Basic "));
}

TEST_F(BipRunSqlTest, FailsTheWayAPodFails) {
    auto missing_table = run("select * from no_such_table");
    ASSERT_FALSE(missing_table);
    EXPECT_NE(missing_table.error().find("ORA-20001: "), std::string::npos) << missing_table.error();
    EXPECT_NE(missing_table.error().find("ORA-00942: table or view does not exist"), std::string::npos);

    fake_.set_report_missing(true);
    auto missing_report = run("select 1 from dual");
    ASSERT_FALSE(missing_report);
    EXPECT_NE(missing_report.error().find("Report not found: /~ADMIN/Velisto/VelistoReport.xdo"), std::string::npos);
    fake_.set_report_missing(false);

    fake_.push_canned({302, {{"Location", "https://login.example.com/sso"}}, "<html>moved</html>"});
    EXPECT_EQ(run("select 1 from dual").error(),
              "Server redirected (302 Found) instead of answering \u2014 location: "
              "Some(\"https://login.example.com/sso\")");

    fake_.set_wrap_report_bytes(true);
    auto wrapped = run("select n from t order by n");
    ASSERT_TRUE(wrapped) << wrapped.error();
    EXPECT_EQ(wrapped->row_count, 20u);

    conn_.base_url = "http://127.0.0.1:1";
    EXPECT_TRUE(run("select 1 from dual").error().starts_with("Request failed: "));
}

// Each status is shown with its registered reason phrase; a location header byte by byte.
TEST_F(BipRunSqlTest, StatusTextsNameTheStatus) {
    fake_.push_canned({418, {{"Content-Type", "text/plain"}}, "short and stout"});
    testing::internal::CaptureStderr();
    auto teapot = run("select 1 from dual");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(teapot.error(), "SOAP call failed (418 I'm a teapot). Response:\nshort and stout");
    EXPECT_NE(log.find("[fusion_client] response status=418 I'm a teapot content-type=Some(\"text/plain\") "
                       "content-encoding=None body_len=15\n"),
              std::string::npos)
        << log;

    fake_.push_canned({308, {{"Location", "https://idp.example.com/a\\b?n=caf\xC3\xA9"}}, ""});
    testing::internal::CaptureStderr();
    auto moved = run("select 1 from dual");
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(moved.error(),
              "Server redirected (308 Permanent Redirect) instead of answering \u2014 location: "
              "Some(\"https://idp.example.com/a\\b?n=caf\\xc3\\xa9\")");
    EXPECT_NE(log.find("[fusion_client] got redirected: status=308 Permanent Redirect "
                       "location=Some(\"https://idp.example.com/a\\b?n=caf\\xc3\\xa9\")\n"),
              std::string::npos)
        << log;

    fake_.push_canned({399, {}, ""});
    EXPECT_EQ(run("select 1 from dual").error(),
              "Server redirected (399 <unknown status code>) instead of answering \u2014 location: None");
}

}  // namespace
}  // namespace qv::test
