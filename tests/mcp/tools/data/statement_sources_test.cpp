// The statement's sources: which names read a table's column and which are qualified by a source the place
// sees, across query blocks, joins, WITH queries, inline and lateral views, table functions and the clauses
// that reshape a source. Each row marks one name of its statement with "@".
#include "mcp/tools/data/statement_reading.hpp"

#include <gtest/gtest.h>

#include "mcp/tools/data/name_chain.hpp"

namespace qv::test {
namespace {

struct Reading {
    bool column;  // reads a table's column
    bool source;  // is qualified by a source the place sees
};

// The reading of the name chain that follows the "@" in `marked`.
Reading read_marked(std::string_view marked) {
    std::string sql(marked);
    const std::size_t at = sql.find('@');
    sql.erase(at, 1);
    const auto tokens = query::scan_tokens(sql);
    const mcp::StatementReading reading(sql, tokens);
    const mcp::StatementSources& sources = reading.sources();
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].begin != at) continue;
        std::size_t end = k + 1;
        const auto parts = mcp::name_chain(sql, tokens, k, end);
        return {sources.reads_table_column(k, parts), sources.names_source(k, parts)};
    }
    ADD_FAILURE() << "no token at the mark";
    return {};
}

struct Case {
    std::string_view sql;
    bool column;
    bool source;
};

void expect_readings(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto reading = read_marked(c.sql);
        EXPECT_EQ(reading.column, c.column);
        EXPECT_EQ(reading.source, c.source);
    }
}

TEST(StatementSources, ATableOrViewByItsNameSchemaOrAliasIsRead) {
    expect_readings({
        {"select @v.c from t v", true, true},
        {"select @t.c from t", true, true},
        {"select @hr.t.c from hr.t", true, true},
        {"select @t.c from hr.t", true, true},
        {"select @c from t, u", true, false},
        {"select @\"LEFT\".c from t \"LEFT\" left join u on 1 = 1", true, true},
        {"select @left.c from t left", true, true},
        {"select @path.c from t path, u columns", true, true},
        {"select 1 from t x join u y on @y.c = x.c", true, true},
        {"select @y.c from t x join u y using (id)", true, true},
        {"select @y.c from t x natural full outer join u y", true, true},
        {"select @x.c from t partition (p) x", true, true},
        {"select @x.c from t subpartition for (1, 2) x", true, true},
        {"select @x.c from only (t) x", true, true},
        {"select @x.c from t sample block (10) seed (1) x", true, true},
        {"select @x.c from t as of timestamp systimestamp - interval '1' hour x", true, true},
        {"select @x.c from t as of scn (select 1 from dual) x", true, true},
        {"select @x.c from t versions between scn minvalue and maxvalue x", true, true},
        {"select @x.c from t x partition by (x.d) right outer join u y on 1 = 1", true, true},
        // a parenthesised join's sources are its block's
        {"select @m.c from (t h join u m on m.a = h.a)", true, true},
        {"select @m.c from ((t h join u m on m.a = h.a) left join w z on z.a = h.a)", true, true},
        {"select @m.c from w, (t h cross join u m)", true, true},
        // an alias hides the table's own name: the name is the database's, not the statement's; a schema and
        // a table some FROM clause names are no package
        {"select @t.c from t x", false, false},
        {"select @hr.t.c from hr.t x", false, true},
        // a name longer than schema.table.column, or schema.table.column whose schema is also an alias, is no
        // table's column and names the database's member
        {"select @hr.t.c.d from hr.t", false, false},
        {"select @sys.dba_objects.owner from sys.dba_objects, all_users sys", false, true},
        {"select @sys.x.y from all_users sys", false, false},
    });
}

TEST(StatementSources, WhatTheStatementComputesIsNoTablesColumn) {
    expect_readings({
        {"select @c from t, (select 1 c from dual) v", false, false},
        {"select @c from (select c from t union all select c from u)", false, false},
        {"select @x.c from t, table(f(t.a)) x", false, true},
        {"select @column_value from t, table(f(t.a))", false, false},
        {"select @j.c from json_table('{}', '$' columns (c path '$.c')) j", false, true},
        {"select @x.c from xmltable('/r' columns c path 'c') x", false, true},
        {"select @p.c from dual, lateral (select 1 c from dual) p", false, true},
        {"select @p.c from dual cross apply (select 1 c from dual) p", false, true},
        {"select @p.d from t pivot (max(v) for k in (1 as d)) p", false, true},
        {"select @d_x from t pivot (max(v) x for k in (1 d))", false, false},
        {"select @t.v from t unpivot include nulls (v for k in (a, b))", false, true},
        {"select @m from t match_recognize (measures 1 as m pattern (a) define a as 1 = 1)", false, false},
        {"select 1 from t match_recognize (measures @a.c as m pattern (a) define a as 1 = 1) union select 1 from u a",
         false, false},
        {"select @c from t model dimension by (id) measures (v c) rules ()", false, false},
        {"select @t.c from t model dimension by (id) measures (v c) rules ()", false, true},
        // in an ORDER BY a name may be what the select list calls an expression, or a set operation's column
        {"select upper(a) c from t order by @c", false, false},
        {"select a from t order by @b", true, false},
        {"select a c from t union select b from u order by @c", false, false},
        // every source of the name, at any depth, decides: one computed is enough
        {"select (select @v.c from t v) from (select 1 c from dual) v", false, true},
        {"select @v.c from t v where exists (select 1 from (select 1 c from dual) v)", false, true},
    });
}

// A WITH query's or an inline view's column is a table's when its select list's item of that name is a bare
// column of a table, and the subquery is no set operation; nothing else it gives is.
TEST(StatementSources, ASubqueryPassesItsTablesBareColumnOn) {
    expect_readings({
        {"select @v.c from (select c from t) v", true, true},
        {"select @v.d from (select distinct t.c d from t) v", true, true},
        {"with q as (select c from t) select @q.c from q", true, true},
        {"with q as (select c from t) select @z.c from q z", true, true},
        {"with t as (select c from u) select @t.c from t", true, true},
        {"with a as (select c from t), b as (select a.c from a) select @b.c from b", true, true},
        {"select @v.c from (select c from t) v, (select c from u) v2", true, true},
        {"select @v.c from (select upper(c) c from t) v", false, true},
        {"select @v.c from (select 1 c from dual) v", false, true},
        {"select @v.c from (select c from t union all select c from u) v", false, true},
        {"select @v.c from (select * from t) v", false, true},
        {"select @v.c from (select c, d c from t) v", false, true},
        {"select @v.c from (select c from t) v where 1 = (select 1 from (select 1 c from dual) v)", false, true},
        {"select @v.c from (select c from t, (select 1 d from dual)) v", false, true},
        {"select @v.c from (select c from t model dimension by (id) measures (c) rules ()) v", false, true},
        {"select @v.c from (select c from t) v pivot (max(c) for k in (1))", false, true},
        {"with q (c) as (select c from t) select @q.c from q", false, true},
        {"with q as (select c from t union select c from u) select @q.c from q", false, true},
        {"with q as ((select c from t) union (select 1 from dual)) select @q.c from q", false, true},
        {"select @v.c from ((select c from t) union (select 1 c from dual)) v", false, true},
    });
}

TEST(StatementSources, APlaceSeesOnlyTheSourcesInItsScope) {
    expect_readings({
        // a correlated subquery sees the blocks around it, the nearest first
        {"select 1 from t x where exists (select 1 from u where u.id = @x.id)", true, true},
        {"select (select @v.c from t) from (select 1 c from dual) v", false, true},
        {"select (select @c from t) from (select 1 c from dual)", false, false},
        {"select (select (select @x.c from dual) from u) from t x", true, true},
        // an inline view sees nothing beside it; a lateral one sees the sources before it
        {"select * from t v, (select @v.c from dual)", false, false},
        {"select * from t v, lateral (select @v.c from dual)", true, true},
        {"select * from lateral (select @v.c from dual), t v", false, false},
        {"select * from t, table(f(@t.c))", true, true},
        {"select * from table(f(@t.c)), t", false, false},
        // a join's condition sees the sources of its join: after a comma, the items before it are no operand
        {"select * from t x join u y on (select @z.c from dual) = 1 join w z on 1 = 1", false, false},
        {"select * from t x, u y join w z on @x.c = 1", false, false},
        {"select * from t x, u y join w z on @y.c = 1", true, true},
        {"select * from t x join (u y join w z on @x.c = 1) on 1 = 1", false, false},
        {"select * from t x join (u y join w z on @y.c = 1) on x.c = 1", true, true},
        // PIVOT's, MATCH_RECOGNIZE's and MODEL's own subqueries and names see no source of the block
        {"select 1 from t x pivot xml (count(*) for k in (select @x.c from dual))", false, false},
        {"select 1 from t x model reference r on (select @x.c c from dual) dimension by (c) measures (c m) main mm "
         "dimension by (id) measures (v) rules ()",
         false, false},
        // a set operation's branch does not see the branch before it, nor its ORDER BY any branch; a WITH query
        // does not see the query
        {"select 1 from t x union (select @x.c from dual)", false, false},
        {"select c from t x union select c from u y order by @y.c", false, false},
        {"with q as (select @x.c from dual) select * from q, t x", false, false},
    });
}

// A FROM clause the reading does not understand, or an alias it may have taken for a keyword, leaves no
// qualifier it can vouch for: every dotted name is unknown, and unknown is computed.
TEST(StatementSources, WhatTheReadingDoesNotUnderstandVouchesForNothing) {
    expect_readings({
        {"select @c from t x y", false, false},
        {"select @t.c from t, u x y", false, false},
        {"select @t.c from t, (u, w)", false, false},
        {"select @t.c from t, (u join w on 1 = 1) z", false, false},
        {"select @t.c from t, ((select 1 c from dual) v join w on 1 = 1)", false, false},
        {"select @t.c from t, u join w join z on 1 = 1 on 1 = 1", false, false},
        {"select @t.c from t, u x (1)", false, false},
        // a word read as a join or modifier where the alias could stand: its qualifier is unknown
        {"select @left.c from t left, (select 1 c from dual) left join u on 1 = 1", false, false},
        {"select @cross.c from t \"CROSS\", (select 1 c from dual) cross apply u", false, false},
        {"select @sample.c from t \"SAMPLE\", (select 1 c from dual) sample (1)", false, false},
        {"select @t.c from t, (select 1 c from dual) left join u on 1 = 1", true, true},
        // an alias the database takes where the reading could take a join: read as the alias
        {"select @left.c from (select 1 c from dual) left left outer join t on 1 = 1", false, true},
        {"select @apply.c from t apply", true, true},
        {"select @apply.c from t \"APPLY\", (select 1 c from dual) apply", false, true},
        {"select @t.c from t, (u)", true, true},
    });
}

}  // namespace
}  // namespace qv::test
