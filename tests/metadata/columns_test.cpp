// Column fetching against the stand-ins: the statements and their bind, what is asked for at all, the
// mapping of types and positions, the order, and the cache.
#include "metadata/columns.hpp"

#include <gtest/gtest.h>

#include "metadata/catalog_fixture.hpp"
#include "metadata/catalog_store.hpp"
#include "metadata/loading.hpp"

namespace qv::test {
namespace {

using metadata::ColumnInfo;

class ColumnsTest : public CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        // COLUMN_SEQUENCE is text here, so the positions of EMP and SEQ can be signed, blank,
        // fractional or too large. EMP has six column rows, but the one without a name is dropped
        // and five are answered. The SYS row shares its table name with HR's EMPLOYEES and must
        // not show up in the HR answer.
        fake_.exec(R"(
            INSERT INTO FND_TABLES VALUES (1, 'EMP', 'HR', ''), (2, 'EMPTY_TABLE', 'HR', ''), (3, 'SEQ', 'HR', '');
            INSERT INTO FND_COLUMNS VALUES
              (1, 'SALARY', 'n', 'Pay', '3'), (1, 'EMP_ID', 'N', 'Key', '1'), (1, 'NAME', 'v', NULL, '2'),
              (1, 'ODD', 'X', '', '+4'), (1, 'HIRED', 'D', '', ''), (1, '', 'V', 'no name', '5'),
              (3, 'A', 'C', '', '1.5'), (3, 'B', 'K', '', '9223372036854775808'), (3, 'C', 'T', '', '-2'),
              (3, 'D', 'B', '', '-'), (3, 'E', 'R', '', '9223372036854775807'), (3, 'F', 'L', '', ' 7 ');
            INSERT INTO ALL_TABLES VALUES ('HR', 'EMPLOYEES'), ('HR', 'MY TABLE');
            INSERT INTO ALL_TAB_COLUMNS VALUES ('HR', 'EMPLOYEES', 'LAST_NAME', 'VARCHAR2', 30, 2),
              ('HR', 'EMPLOYEES', 'ID', 'NUMBER', 22, 1), ('HR', 'EMPLOYEES', 'CODE', 'RAW', 16, 3),
              ('SYS', 'EMPLOYEES', 'OTHER', 'DATE', 7, 1);
            INSERT INTO ALL_COL_COMMENTS VALUES ('HR', 'EMPLOYEES', 'ID', 'Employee number');
        )");
        // The catalogs must be loaded first: a table that isn't listed in its instance's catalog
        // gets an empty answer without a query. Clearing the records afterwards leaves the tests
        // to count only the statements of their own column fetches.
        ASSERT_TRUE(metadata::load_metadata(dir(), cache_, pod_.id));
        ASSERT_TRUE(metadata::load_metadata(dir(), cache_, atp_.id));
        fake_.clear_records();
    }

    Result<std::vector<ColumnInfo>> columns(const connections::Connection& c, std::string table) {
        return metadata::metadata_columns(dir(), cache_, c.id, table);
    }
    // A failed fetch is reported here and gives an empty list, so the caller's comparison still
    // runs.
    std::vector<std::string> names(const connections::Connection& c, std::string table) {
        auto found = columns(c, std::move(table));
        EXPECT_TRUE(found) << found.error();
        std::vector<std::string> out;
        for (const auto& column : found.value_or(std::vector<ColumnInfo>{}))
            out.push_back(column.name);
        return out;
    }
};

// The name is trimmed and upper-cased before it is looked up, so " emp " finds EMP. The statement
// sent equals the constant text, which shows that the name travels as a bind and not inside the
// SQL.
TEST_F(ColumnsTest, FetchesAFusionTableOnceWithItsNameBound) {
    EXPECT_EQ(metadata::columns_in_memory(cache_, pod_, "emp"), std::nullopt);  // the fetch must run
    ::testing::internal::CaptureStderr();
    auto found = columns(pod_, " emp ");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(fake_.statements(), std::vector<std::string>{std::string(metadata::text::kFusionColumnsSql)});
    // Rows come back by position, not in the order inserted: "+4" counts as 4, and the blank
    // position of HIRED becomes INT64_MAX and goes last. The lower-case code "n" maps like "N",
    // the unknown "X" stays as it is, and a NULL description becomes "".
    EXPECT_EQ(compact(*found),
              R"([{"name":"EMP_ID","dataType":"NUMBER","description":"Key","sequence":1},)"
              R"({"name":"NAME","dataType":"VARCHAR2","description":"","sequence":2},)"
              R"({"name":"SALARY","dataType":"NUMBER","description":"Pay","sequence":3},)"
              R"({"name":"ODD","dataType":"X","description":"","sequence":4},)"
              R"({"name":"HIRED","dataType":"DATE","description":"","sequence":9223372036854775807}])");
    // The first log line is compared whole. The second goes on with a part that differs from run
    // to run, so only its beginning is searched for.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "[metadata] fetching columns of EMP from Pod\n");
    EXPECT_NE(err.find("[metadata] 5 columns for EMP in "), std::string::npos) << err;

    // Cached under EMP, in the file too; asked again in any spelling, no query.
    fake_.clear_records();
    EXPECT_EQ(columns(pod_, "Emp"), found);
    EXPECT_TRUE(fake_.requests().empty());
    auto file = json::parse_text<metadata::Catalog>(read(*metadata::catalog_file_path(dir(), "fusion:" + host())));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->columns.tables.at("EMP"), *found);

    // The MCP server's entry gives the same, for a connection it resolved itself, also from memory alone.
    EXPECT_EQ(metadata::metadata_fetch_columns(dir(), cache_, pod_, "emp"), found);
    EXPECT_EQ(metadata::columns_in_memory(cache_, pod_, " emp "), *found);
}

// C has -2 and leads. A, B and D have no usable position and get INT64_MAX, the very number E
// holds, so these four tie and keep the statement's order D, A, E, B. F comes first in that order
// and is second whether it counts as 7 or as INT64_MAX.
TEST_F(ColumnsTest, PositionsThatAreNotWholeNumbersSortLast) {
    // The statement returns them in text order: F (" 7 "), D, C, A, E, B.
    EXPECT_EQ(names(pod_, "seq"), (std::vector<std::string>{"C", "F", "D", "A", "E", "B"}));
    // One sign and then digits only; column_sequence itself does not trim, so " 3" is not a number
    // to it. A value out of range in either direction gives INT64_MAX, so "-9223372036854775809"
    // sorts last, not first.
    const std::pair<std::string_view, std::int64_t> cases[] = {
        {"", INT64_MAX},
        {"1.5", INT64_MAX},
        {"+3", 3},
        {"-3", -3},
        {"+", INT64_MAX},
        {"-", INT64_MAX},
        {"+-3", INT64_MAX},
        {"3a", INT64_MAX},
        {" 3", INT64_MAX},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", INT64_MAX},
    };
    for (const auto& [text, sequence] : cases)
        EXPECT_EQ(metadata::column_sequence(text), sequence) << text;
}

// The single-letter codes are matched in either case. Other text is upper-cased and passed on,
// which leaves a full type such as "VARCHAR2(30)" unchanged; "é" shows that upper-casing is not
// limited to ASCII.
TEST_F(ColumnsTest, TypeCodes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"v", "VARCHAR2"},
        {"B", "BLOB"},
        {"C", "CHAR"},
        {"D", "DATE"},
        {"K", "CLOB"},
        {"L", "LONG"},
        {"N", "NUMBER"},
        {"R", "RAW"},
        {"T", "TIMESTAMP"},
        {"X", "X"},
        {"x", "X"},
        {"é", "É"},
        {"VARCHAR2(30)", "VARCHAR2(30)"},
        {"number", "NUMBER"},
        {"", ""},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(metadata::column_data_type(text), type) << text;
}

// Needs a stable sort. Common std::sort implementations handle short ranges by insertion, which
// keeps ties in place, so a handful of rows could pass by luck; forty give an unstable sort room
// to show.
TEST_F(ColumnsTest, EqualPositionsKeepTheQueryOrder) {
    // Forty columns at position 7, written differently; the statement returns them in text order.
    std::string rows;
    std::vector<std::string> expected;
    std::vector<std::string> texts;
    // Zero to nineteen leading zeros, with and without a plus. The longest text has more digits
    // than INT64_MAX and must still read as 7.
    for (int zeros = 0; zeros < 20; ++zeros) {
        texts.push_back("+" + std::string(static_cast<std::size_t>(zeros), '0') + "7");
        texts.push_back(std::string(static_cast<std::size_t>(zeros), '0') + "7");
    }
    // Byte order, as the statement sorts the text: "+" comes before "0", and "0" before "7".
    std::sort(texts.begin(), texts.end());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Names count down from C40 to C1, so sorting ties by name would turn the list around.
        const std::string name = "C" + std::to_string(texts.size() - i);  // names against the order
        rows += (i ? "," : "") + ("(4, '" + name + "', 'V', '', '" + texts[i] + "')");
        expected.push_back(name);
    }
    // As text, "6" sorts behind all the rows except the plain "7", so the statement returns FIRST
    // next to last. Only sorting by number brings it to the front.
    rows += ",(4, 'FIRST', 'V', '', '6')";
    expected.insert(expected.begin(), "FIRST");
    fake_.exec("INSERT INTO FND_TABLES VALUES (4, 'TIES', 'HR', ''); INSERT INTO FND_COLUMNS VALUES " + rows + ";");
    // TIES was added after SetUp loaded the catalog; without this reload it would count as
    // unlisted and give an empty list.
    ASSERT_TRUE(metadata::load_metadata(dir(), cache_, pod_.id));
    EXPECT_EQ(names(pod_, "TIES"), expected);
}

// Four ways to an empty list that is a success, not an error, and sends no request and logs
// nothing.
TEST_F(ColumnsTest, WhatIsNeverAskedFor) {
    auto oic = input("Payroll OIC", "https://oic.example.com");
    oic.kind = "oic";
    const auto payroll = add(oic);
    struct Case {
        const connections::Connection* connection;
        std::string table;
    };
    const Case cases[] = {
        {&pod_, "  "},          // no name
        {&payroll, "EMP"},      // no catalog key
        {&pod_, "NOT_LISTED"},  // not in the catalog
        {&atp_, "EMP"},         // in another instance's catalog only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(names(*c.connection, c.table), std::vector<std::string>{});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // From memory: the empty list where no name or key needs a look; the rest is the fetch's to tell.
        const bool told = c.table == "  " || c.connection == &payroll;
        EXPECT_EQ(metadata::columns_in_memory(cache_, *c.connection, c.table),
                  told ? std::optional(std::vector<ColumnInfo>{}) : std::nullopt);
    }
    EXPECT_TRUE(fake_.requests().empty());
    auto listed = metadata::cached_table_columns(dir(), cache_, "fusion:" + host(), "NOT_LISTED");
    ASSERT_TRUE(listed);
    EXPECT_FALSE(listed->columns);  // nothing cached for it

    // A plain name on an Autonomous Database only; the refusal names the upper-cased table.
    auto refused = columns(atp_, "my table");
    // MY TABLE is listed in the catalog, so it gets past that check and the name rule is what
    // refuses it. The rule matters here because this kind of connection writes the table name into
    // the SQL text.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "\"MY TABLE\" is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)");
    EXPECT_TRUE(fake_.requests().empty());
}

// Owner and table stand in the statement as literals, the owner taken from the schema " hr " as
// 'HR'. A length is added only to the character types and RAW: LAST_NAME becomes VARCHAR2(30),
// while ID stays NUMBER although its row has a length of 22.
TEST_F(ColumnsTest, AnAutonomousDatabaseTableFromItsSchema) {
    auto found = columns(atp_, "employees");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(fake_.statements(),
              std::vector<std::string>{
                  "select * from (select c.column_name, case when c.data_type in "
                  "('VARCHAR2','CHAR','NVARCHAR2','NCHAR','RAW') then c.data_type || '(' || c.char_length || ')' "
                  "else c.data_type end as column_type, m.comments as description, c.column_id as column_sequence "
                  "from all_tab_columns c left join all_col_comments m on m.owner = c.owner and m.table_name = "
                  "c.table_name and m.column_name = c.column_name where c.owner = 'HR' and c.table_name = "
                  "'EMPLOYEES' order by c.column_id) offset 0 rows fetch next 5001 rows only;"});
    EXPECT_EQ(compact(*found), R"([{"name":"ID","dataType":"NUMBER","description":"Employee number","sequence":1},)"
                               R"j({"name":"LAST_NAME","dataType":"VARCHAR2(30)","description":"","sequence":2},)j"
                               R"j({"name":"CODE","dataType":"RAW(16)","description":"","sequence":3}])j");
}

// An empty list is a real answer and is kept, so the second call leaves the count at 1. The
// failing fetch adds one statement and the repeated one another, which makes 3.
TEST_F(ColumnsTest, EmptyListsAreCachedAndFailuresAreNot) {
    EXPECT_EQ(names(pod_, "EMPTY_TABLE"), std::vector<std::string>{});
    EXPECT_EQ(fake_.statements().size(), 1u);
    EXPECT_EQ(names(pod_, "EMPTY_TABLE"), std::vector<std::string>{});
    EXPECT_EQ(fake_.statements().size(), 1u);

    // Renaming the table makes the statement fail while EMP stays listed in the loaded catalog.
    fake_.exec("ALTER TABLE FND_COLUMNS RENAME TO FND_COLUMNS_GONE;");
    auto failed = columns(pod_, "EMP");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("ORA-00942"), std::string::npos) << failed.error();
    fake_.exec("ALTER TABLE FND_COLUMNS_GONE RENAME TO FND_COLUMNS;");
    EXPECT_EQ(names(pod_, "EMP").size(), 5u);
    EXPECT_EQ(fake_.statements().size(), 3u);
}

TEST_F(ColumnsTest, AFailedFileWriteAnswersItsErrorButKeepsTheList) {
    const auto file = *metadata::catalog_file_path(dir(), "fusion:" + host());
    // A directory at the temporary file's path makes the write fail after the query has succeeded.
    // The list is already in memory by then, so one call reports the error and the next is
    // answered without a request.
    std::filesystem::create_directories(std::filesystem::path(file.string() + ".tmp"));
    auto failed = columns(pod_, "EMP");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Failed to write " + file.string() + ".tmp: ")) << failed.error();
    fake_.clear_records();
    EXPECT_EQ(names(pod_, "EMP").size(), 5u);  // from the cache
    EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace qv::test
