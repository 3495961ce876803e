// The stand-in's demo data: a new database runs the editor's own sample query (read from the page's
// source, so the two cannot drift apart) through both the ORDS and the report service, with the
// program's own clients; an existing database file is never touched.
#include "fakes/demo_schema.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "fakes/fake_oracle.hpp"
#include "query/ords_run.hpp"
#include "query/rows_of.hpp"
#include "query/run.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using query::QueryParam;

// The text of SAMPLE_QUERY: its string literals, joined by line feeds as the page joins them.
std::string sample_query() {
    // Reads the page's source line by line and keeps the lines that hold nothing before their
    // first quote but spaces or tabs. Each such line gives one line of the query, so the result
    // has the same line feeds as the page's own join.
    std::ifstream in(QV_SAMPLE_QUERY_FILE);
    std::string line, text;
    bool joined = false;
    while (std::getline(in, line)) {
        // Stays true once the closing join has been seen anywhere in the file. The search text is
        // the source spelling, a backslash followed by n, not a real line feed.
        joined = joined || line.find("].join(\"\\n\")") != std::string::npos;
        const auto open = line.find('"');
        const auto close = line.rfind('"');
        // Skips the line that names the constant, lines without a quote, lines with a single quote
        // character (open and close are then the same position) and lines where code stands before
        // the literal.
        if (line.find("SAMPLE_QUERY") != std::string::npos || open == std::string::npos || close <= open ||
            line.find_first_not_of(" \t") != open)
            continue;
        std::string literal;
        // Drops each backslash and takes the character after it as it is, so \" becomes a plain
        // quote. The loop stops before the closing quote, and a comma after that quote is left
        // out.
        for (std::size_t i = open + 1; i < close; ++i)
            literal += line[i] == '\\' ? line[++i] : line[i];
        text += (text.empty() ? "" : "\n") + literal;
    }
    EXPECT_TRUE(joined) << "the sample query is no longer a list of lines joined by \\n";
    return text;
}

std::string file_bytes(const fs::path& path) {
    // Binary mode keeps every byte as stored, which matters because the result is compared before
    // and after a run to prove that a database file did not change.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DemoSchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // dir_ is taken from that string only after the call succeeds. Each test thus gets a
        // directory of its own.
        std::string pattern = (fs::temp_directory_path() / "qv-demo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static std::unique_ptr<fakes::FakeOracle> start(const fs::path& db, bool demo = true) {
        return std::make_unique<fakes::FakeOracle>(
            fakes::FakeOracleOptions{.db_path = db.string(), .demo_schema = demo});
    }

    // A connection of `kind` ("atp" or "fusion") to the stand-in, as the wizard makes it.
    static connections::Connection connection(const fakes::FakeOracle& fake, std::string kind) {
        connections::Connection c;
        c.nickname = kind;
        c.base_url = fake.base_url();
        c.username = "ADMIN";
        c.password = "Welcome1";
        c.auth_type = "basic";
        c.atp_schema = "admin";
        c.kind = std::move(kind);
        return c;
    }

    static Result<query::QueryResult> run(const connections::Connection& c, std::string sql,
                                          std::vector<QueryParam> params = {}, std::int64_t offset = 0,
                                          std::int64_t page_size = 1000) {
        // Goes through the program's own query runner, which picks the service from the
        // connection. max_rows stays at 1000 whatever page is asked for, so counts above that are
        // taken with count(*) rather than by fetching rows.
        return query::run_query({.connection = c,
                                 .sql = std::move(sql),
                                 .params = std::move(params),
                                 .offset = offset,
                                 .page_size = page_size,
                                 .max_rows = 1000});
    }

    // Gives the first column of the only row as text. A failed query, or a result without exactly
    // one row, gives "?", and a null gives "NULL", so a comparison fails with a readable value
    // instead of reading a row that is not there.
    static std::string single_value(const connections::Connection& c, std::string sql) {
        auto result = run(c, std::move(sql));
        EXPECT_TRUE(result) << result.error();
        if (!result) return "?";
        const auto rows = test::rows_of(*result);
        if (rows.size() != 1 || rows[0].empty()) return "?";
        return rows[0][0].value_or("NULL");
    }

    fs::path dir_;
};

TEST_F(DemoSchemaTest, ANewDatabaseRunsTheSampleQueryOnBothServices) {
    const auto fake = start(dir_ / "demo.db");
    const auto atp = connection(*fake, "atp");
    const auto pod = connection(*fake, "fusion");
    const std::string sql = sample_query();
    ASSERT_NE(sql.find("AP_INVOICES_ALL"), std::string::npos) << sql;

    // Kept as text because it is compared with other single values as well as with row counts. It
    // is the yardstick for the whole test: the unfiltered case must return this many rows and each
    // filtered one fewer.
    const std::string invoices = single_value(atp, "select count(*) from AP_INVOICES_ALL");
    EXPECT_GE(std::stoi(invoices), 36);
    // Every invoice's site is one of its supplier's; every supplier has a party.
    EXPECT_EQ(single_value(atp,
                           "select count(*) from AP_INVOICES_ALL aia join POZ_SUPPLIER_SITES_ALL_M s "
                           "on s.VENDOR_SITE_ID = aia.VENDOR_SITE_ID where s.VENDOR_ID = aia.VENDOR_ID"),
              invoices);
    // The inner join drops a supplier whose party is missing, so the two counts agree only if each
    // supplier finds its party.
    EXPECT_EQ(
        single_value(atp, "select count(*) from POZ_SUPPLIERS ps join HZ_PARTIES hp on hp.PARTY_ID = ps.PARTY_ID"),
        single_value(atp, "select count(*) from POZ_SUPPLIERS"));

    // The parameters as the page sends them (text; empty means NULL), and what each must let through.
    struct Case {
        std::string_view what;
        std::string from, to, vendor, min_amount;
        // A null function marks the case that must return every invoice; otherwise it is asked
        // about each returned row.
        std::function<bool(const query::Row&)> keeps;  // VENDOR_NAME, …, INVOICE_DATE, INVOICE_AMOUNT, …
    };
    // The dates are ISO text, so comparing them as strings puts them in date order. The vendor
    // "acme" must find "Acme Office Supplies", which checks a partial match that ignores case.
    const Case cases[] = {
        {"every invoice", "2024-01-01", "2025-12-31", "", "", nullptr},
        {"this year's", "2025-01-01", "2025-12-31", "", "",
         [](const query::Row& r) { return r[4].value_or("") >= "2025-01-01"; }},
        {"one vendor", "2024-01-01", "2025-12-31", "acme", "",
         [](const query::Row& r) { return r[0] == "Acme Office Supplies"; }},
        {"large ones", "2024-01-01", "2025-12-31", "", "30000",
         [](const query::Row& r) { return std::stod(r[5].value_or("0")) >= 30000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QueryParam> params = {{"date_from", c.from, "STRING", std::nullopt},
                                                {"date_to", c.to, "STRING", std::nullopt},
                                                {"vendor_name", c.vendor, "STRING", std::nullopt},
                                                {"min_amount", c.min_amount, "STRING", std::nullopt}};
        auto on_ords = run(atp, sql, params);
        auto on_pod = run(pod, sql, params);
        ASSERT_TRUE(on_ords) << on_ords.error();
        ASSERT_TRUE(on_pod) << on_pod.error();
        // The predicates read columns 4 and 5 by position, so a wrong column count has to end the
        // test before any row is looked at.
        ASSERT_EQ(on_ords->columns.size(), 7u);
        EXPECT_EQ(on_pod->columns[0], "VENDOR_NAME");
        // The same file behind both services: the same rows.
        const auto ords_rows = test::rows_of(*on_ords);
        EXPECT_EQ(ords_rows, test::rows_of(*on_pod));
        ASSERT_FALSE(on_ords->rows.empty());
        if (!c.keeps) {
            EXPECT_EQ(std::to_string(on_ords->rows.size()), invoices);
            continue;
        }
        // Having fewer rows than the whole table shows that the parameter took effect, and the
        // check above for a non-empty result keeps the loop below from passing without looking at
        // a row.
        EXPECT_LT(on_ords->rows.size(), std::stoul(invoices));
        for (const auto& row : ords_rows)
            EXPECT_TRUE(c.keeps(row)) << *row[0] << " " << *row[4] << " " << *row[5];
    }

    // The wide table: a few thousand balanced journal lines, paged to the end.
    EXPECT_EQ(single_value(pod, "select count(*) from GL_JE_LINES"), std::to_string(fakes::kDemoJournalLines));
    // Counts the journals whose debits and credits differ. coalesce turns a missing amount into 0:
    // lines of 100 debit and 100 credit, each with the other side null, sum to 100 and 100 and are
    // not counted.
    EXPECT_EQ(single_value(atp,
                           "select count(*) from (select JE_HEADER_ID from GL_JE_LINES group by JE_HEADER_ID "
                           "having sum(coalesce(ENTERED_DR, 0)) <> sum(coalesce(ENTERED_CR, 0)))"),
              "0");
    EXPECT_EQ(single_value(atp, "select count(*) from GL_JE_LINES where PERIOD_NAME is null or EFFECTIVE_DATE is null"),
              "0");
    // Starting 10 rows before the end with a page of 20 must give just the 10 that are left. The
    // sort on header and line number fixes the row order, so the offset means the same rows each
    // time.
    auto last = run(atp, "select * from GL_JE_LINES order by JE_HEADER_ID, JE_LINE_NUM", {},
                    static_cast<std::int64_t>(fakes::kDemoJournalLines) - 10, 20);
    ASSERT_TRUE(last) << last.error();
    EXPECT_EQ(last->rows.size(), 10u);
    EXPECT_GE(last->columns.size(), 20u);
}

TEST_F(DemoSchemaTest, TheDictionaryDescribesTablesAsTheDatabaseTools) {
    const auto fake = start(dir_ / "demo.db");
    const auto atp = connection(*fake, "atp");
    // Joins three dictionary columns into one text so that single_value can check them together:
    // INVOICE_ID gives "N", "NUMBER" and "22", separated by spaces.
    const std::string columns =
        "select nullable || ' ' || data_type || ' ' || data_length from all_tab_columns "
        "where table_name = 'AP_INVOICES_ALL' and column_name = ";
    EXPECT_EQ(single_value(atp, columns + "'INVOICE_ID'"), "N NUMBER 22");
    EXPECT_EQ(single_value(atp, columns + "'INVOICE_DATE'"), "Y DATE 7");
    EXPECT_EQ(single_value(atp, "select count(*) from all_tables where table_name like 'AP%' and num_rows is null"),
              "1");
    // Stored program units, their status and compile errors.
    EXPECT_EQ(single_value(atp,
                           "select count(*) from all_source where name = 'BILLING_PKG' and type = 'PACKAGE BODY' "
                           "and line >= 1001 order by type, line fetch first 501 rows only"),
              "200");
    EXPECT_EQ(single_value(atp,
                           "select status from all_objects where object_name = 'BILLING_PKG' and "
                           "object_type = 'PACKAGE BODY'"),
              "INVALID");
    EXPECT_EQ(single_value(atp,
                           "select text from all_errors where name = 'BILLING_PKG' and type = 'PACKAGE BODY' "
                           "order by sequence fetch first 1 rows only"),
              "PLS-00201: identifier 'AP_TERMS' must be declared");
}

TEST_F(DemoSchemaTest, NineteenDigitNumbersKeepTheirDigits) {
    const auto fake = start(dir_ / "demo.db");
    // Calls the ORDS client directly to see the JSON value itself. This number is the largest
    // signed 64-bit integer; a double would round it to 9223372036854775808, so the digits survive
    // only if the number is carried as text.
    auto answer = query::ords_run(connection(*fake, "atp"), "select biggest from number_limits", {});
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_EQ(answer->items.size(), 1U);
    const auto biggest = answer->items.find(0, "biggest");
    ASSERT_TRUE(biggest);
    EXPECT_EQ(biggest->kind, query::JsonKind::Number);
    EXPECT_EQ(biggest->text, "9223372036854775807");
}

TEST_F(DemoSchemaTest, AnExistingFileIsLeftAlone) {
    const fs::path empty = dir_ / "empty.db";
    // A file of zero bytes still counts as existing, so it must not receive the demo tables.
    std::ofstream(empty).close();
    const fs::path own = dir_ / "own.db";
    start(own, false)->exec("CREATE TABLE notes (id INTEGER, text VARCHAR2(40)); INSERT INTO notes VALUES (1, 'a');");
    const fs::path demo = dir_ / "demo.db";
    start(demo).reset();

    struct Case {
        fs::path path;
        bool has_demo;
    };
    for (const auto& c : {Case{empty, false}, Case{own, false}, Case{demo, true}}) {
        SCOPED_TRACE(c.path.filename().string());
        const std::string before = file_bytes(c.path);
        {
            const auto fake = start(c.path);
            auto answer = run(connection(*fake, "atp"), "select count(*) from HZ_PARTIES");
            EXPECT_EQ(answer.has_value(), c.has_demo);
            if (!c.has_demo) {
                // ORA-00942 is Oracle's error for a table that does not exist, so the query must
                // fail for the lack of HZ_PARTIES and not for some other reason.
                EXPECT_NE(answer.error().find("ORA-00942"), std::string::npos) << answer.error();
            }
        }
        EXPECT_EQ(file_bytes(c.path), before);
    }

    // The tests' own stand-in starts empty; the program's (demo on, in memory by default) does not.
    fakes::FakeOracle plain;
    EXPECT_FALSE(run(connection(plain, "atp"), "select count(*) from HZ_PARTIES"));
    fakes::FakeOracle in_memory({.demo_schema = true});
    EXPECT_TRUE(run(connection(in_memory, "atp"), "select count(*) from HZ_PARTIES"));
}

}  // namespace
}  // namespace qv::test
