// The SQL tools' page answer: its members, rows with a member for every column, nulls, shared names and
// key order as written.
#include "mcp/tools/data/sql_page.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

query::ColumnMeta column(std::string name, std::string label) {
    query::ColumnMeta meta = query::unknown_column_meta(std::move(name));
    meta.type_label = std::move(label);
    return meta;
}

// Columns Z, A and a second Z (which shares the first's cell); the second row carries no A and a null Z.
query::QueryResult page() {
    query::QueryResult r;
    r.column_meta = {column("Z", "NUMBER"), column("A", "VARCHAR2(10)"), column("Z", "NUMBER")};
    r.columns = query::column_names(r.column_meta);
    r.rows.add_row();
    r.rows.add_cell(0, "1");
    r.rows.add_cell(1, "it's \"x\"");
    r.rows.add_row();
    r.rows.add_cell(0, std::nullopt);
    r.row_count = 2;
    r.duration_ms = 17;
    return r;
}

TEST(SqlPageAnswer, WritesEveryMemberInKeyOrder) {
    connections::Connection connection;
    connection.id = "id-1";
    connection.nickname = "Pod \"one\"";
    const std::string rows = R"j("rows":[{"A":"it's \"x\"","Z":"1"},{"A":null,"Z":null}])j";
    const std::string columns =
        R"j("columns":[{"name":"Z","type":"NUMBER"},{"name":"A","type":"VARCHAR2(10)"},{"name":"Z","type":"NUMBER"}])j";
    const std::string with_cursor =
        "{" + columns + R"j(,"connection":"Pod \"one\"","cursor":"cur_1","duration_ms":17,"has_more":true,)j" +
        R"j("offset":400,"row_count":2,)j" + rows + "}";
    const std::string last = "{" + columns +
                             R"j(,"connection":"Pod \"one\"","cursor":null,"duration_ms":17,"has_more":false,)j" +
                             R"j("offset":0,"row_count":2,)j" + rows + "}";
    EXPECT_EQ(mcp::sql_page_text(connection, page(), true, 400, "cur_1"), with_cursor);
    EXPECT_EQ(mcp::sql_page_text(connection, page(), false, 0, std::nullopt), last);
}

TEST(SqlPageAnswer, AnEmptyPageKeepsItsColumns) {
    query::QueryResult r;
    r.column_meta = {column("N", "NUMBER")};
    r.columns = query::column_names(r.column_meta);
    const std::string empty = R"j({"columns":[{"name":"N","type":"NUMBER"}],"connection":"","cursor":null,)j"
                              R"j("duration_ms":0,"has_more":false,"offset":0,"row_count":0,"rows":[]})j";
    EXPECT_EQ(mcp::sql_page_text({}, r, false, 0, std::nullopt), empty);
}

}  // namespace
}  // namespace qv::test
