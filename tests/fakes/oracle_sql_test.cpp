#include "fakes/oracle_sql.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(OracleSql, RewritesTheOracleIsmsOutsideLiteralsAndComments) {
    struct Case {
        std::string_view oracle;
        std::string_view sqlite;
    };
    const Case cases[] = {
        // the wrapper the ORDS client puts around a page
        {"select * from (select 1 from dual) offset 20 rows fetch next 21 rows only",
         "select * from (select 1 from dual) LIMIT 21 OFFSET 20"},
        {"select a from t FETCH FIRST 5 ROWS ONLY", "select a from t LIMIT 5 OFFSET 0"},
        {"select a from t offset :o row", "select a from t LIMIT -1 OFFSET :o"},
        {"select a from t offset -3 rows fetch next 2 rows only", "select a from t LIMIT 2 OFFSET -3"},
        {"select a from t offset\n 3 rows /* gap */ fetch next 1 row only", "select a from t LIMIT 1 OFFSET 3"},
        // Oracle's empty string is NULL; a doubled quote inside a literal is not an empty literal
        {"select '' as x, 'it''s' from dual where b = ''", "select NULL as x, 'it''s' from dual where b = NULL"},
        // nothing inside literals, quoted names or comments is touched
        {"select 'offset 1 rows' from \"fetch\" -- offset 2 rows\n",
         "select 'offset 1 rows' from \"fetch\" -- offset 2 rows\n"},
        {"select offset from t", "select offset from t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oracle);
        EXPECT_EQ(fakes::oracle_to_sqlite(c.oracle), c.sqlite);
    }
}

TEST(OracleSql, StatementTypeByFirstWord) {
    EXPECT_EQ(fakes::statement_type("  -- note\n(select 1 from dual)"), "query");
    EXPECT_EQ(fakes::statement_type("WITH x AS (select 1) select * from x"), "query");
    EXPECT_EQ(fakes::statement_type("update t set a = 1"), "dml");
    EXPECT_EQ(fakes::statement_type("create table t (a int)"), "ddl");
    EXPECT_EQ(fakes::statement_type("begin null; end;"), "plsql");
}

}  // namespace
}  // namespace qv::test
