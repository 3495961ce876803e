// The read-only gate: the statement checks with their texts, a corpus of attempts to get something other
// than one query past it, and what must pass; whatever passes is one line and one statement for a
// script runner (tests/support/script_splitter.hpp).
#include "mcp/tools/data/select_check.hpp"

#include <gtest/gtest.h>

#include "bypass_corpus.hpp"
#include "support/script_splitter.hpp"

namespace qv::test {
namespace {

using mcp::check_select_sql;

const std::string kOnly(mcp::text::kOnlySelect);

std::string refusal(std::string_view what) {
    return kOnly + std::string(what);
}

struct Case {
    std::string sql;
    std::string result;  // the cleaned statement, or the refusal
};

// Runs the cases; a statement that passes must also be one line that a script runner reads as one statement.
void expect_checks(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto checked = check_select_sql(c.sql);
        EXPECT_EQ(checked ? *checked : checked.error(), c.result);
        if (!checked) continue;
        EXPECT_EQ(checked->find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(split_script(*checked).size(), 1u);
    }
}

TEST(CheckSelectSql, CleansOrRefusesAsTheChecksSay) {
    const std::string empty(mcp::text::kSqlEmpty);
    const std::string extra(mcp::text::kExtraSemicolon);
    expect_checks({
        {"", empty},
        {" \t\r\n\u00A0", empty},
        {";", empty},
        {" ; ", empty},
        {"-- only a comment", empty},
        {"/* only */ ;", empty},
        {"(( ", empty},
        // one trailing ";" goes, a second stays; a third is a second statement
        {"select 1 from dual ;", "select 1 from dual"},
        {"select 1 from dual;;", "select 1 from dual;"},
        {"select 1 from dual;;;", extra},
        {"select 1 from dual; select 2 from dual", extra},
        {"begin null; end;", extra},
        {"begin null end", refusal("this one starts with BEGIN")},
        // ";" inside a literal, a quoted name or a comment separates nothing
        {"select ';' a, \";\" from t /* ; */", "select ';' a, \";\" from t"},
        // entities anywhere, literals too, the first in a fixed order; upper case is no entity
        {"select '&amp;' from t where a &lt; 2", kEntityLt},
        {"select '&LT;' from dual", "select '&LT;' from dual"},
        // the first word ends only at white space or "("
        {"  (select 1 from dual)", "(select 1 from dual)"},
        {"select*from dual", refusal("this one starts with SELECT*FROM")},
        {"SeLeCt 1 from dual", "SeLeCt 1 from dual"},
        {"insert into t values (1)", refusal("this one starts with INSERT")},
        {"update t set a = 1", refusal("this one starts with UPDATE")},
        {"delete from t", refusal("this one starts with DELETE")},
        {"merge into t using s on (1 = 1) when matched then update set a = 1", refusal("this one starts with MERGE")},
        {"create table t (a int)", refusal("this one starts with CREATE")},
        // comments go: a line comment up to its line break, a block comment for one space
        {"-- lead\nselect a /* x */ , '--' b from t -- end", "select a   , '--' b from t"},
        {"select 1 from dual /* open", "select 1 from dual"},
    });
}

TEST(CheckSelectSql, RefusesWhatCouldDoMoreThanOneQuery) {
    std::vector<Case> cases;
    for (auto& attempt : bypass_attempts())
        cases.push_back({std::move(attempt.sql), std::move(attempt.result)});
    expect_checks(cases);
}

TEST(CheckSelectSql, PassesQueriesAsOneLine) {
    std::vector<Case> cases;
    for (auto& query : accepted_queries())
        cases.push_back({std::move(query.sql), std::move(query.sent)});
    expect_checks(cases);
}

TEST(CheckSelectSql, LooksInTheBindsOfAnXmlParser) {
    struct BindCase {
        std::string doc;     // the value of :doc
        std::string result;  // the refusal, or "" when the statement passes
    };
    const BindCase cases[] = {
        {"<!DOCTYPE r SYSTEM \"http://x/\"><r/>", refusal("XMLTYPE" + std::string(mcp::text::kParsesDoctype))},
        {"<!DOC\\u0054YPE r>", refusal(mcp::text::parses_built_text("XMLTYPE", "`\\u`"))},
        {"3C21444F43545950452072", refusal(mcp::text::parses_built_text("XMLTYPE", "a hex string"))},
        {"<s><v select=\"document('http://x/')\"/></s>", refusal(mcp::text::loads_document("XMLTYPE", "document()"))},
        {"<r>1</r>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        const std::vector<std::string> binds = {"1", c.doc};
        const auto parsed = check_select_sql("select xmltype(:doc) from dual where 1 = :n", binds);
        EXPECT_EQ(parsed ? "" : parsed.error(), c.result);
        // without a parser the value is only a text
        EXPECT_TRUE(check_select_sql("select :doc from dual where 1 = :n", binds));
    }
}

// A bind given as a query is a text of the statement: XQuery's parses of text are refused in it too.
TEST(CheckSelectSql, RefusesXQueryParsesInABindsQuery) {
    struct BindQuery {
        std::string query;   // the value of :q
        std::string result;  // the refusal, or "" when the statement passes
    };
    const BindQuery cases[] = {
        {"parse-xml#1(concat(\"<!DOC\", \"TYPE r SYSTEM 'http://x/'><r/>\"))",
         refusal(mcp::text::names_text_parse("XMLQUERY", "parse-xml"))},
        {"/r/a/text()", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const std::vector<std::string> binds = {c.query};
        const auto checked = check_select_sql("select xmlquery(:q passing t.doc returning content) from t", binds);
        EXPECT_EQ(checked ? "" : checked.error(), c.result);
    }
}

// The arguments a display or a definition read pastes or loads are judged by what they hold: a bind by every
// text the binds carry, a column only where it holds a number or the database's own statement id.
TEST(CheckSelectSql, JudgesAPastedArgumentByWhatItHolds) {
    struct ArgumentCase {
        std::string sql;
        std::vector<std::string> binds;
        std::string result;  // the refusal, or "" when the statement passes
    };
    const std::string cursor = refusal(mcp::text::pastes_arguments("DBMS_XPLAN.DISPLAY_CURSOR"));
    const std::string plan = refusal(mcp::text::pastes_arguments("DBMS_XPLAN.DISPLAY"));
    const std::string ddl = refusal(mcp::text::not_read_only_member(
        "DBMS_METADATA.GET_DDL given more than NULL or a name, or a transform but DDL"));
    const ArgumentCase cases[] = {
        {"select * from table(dbms_xplan.display_cursor(:id, :child))", {"an05xyz", "x"}, ""},
        {"select * from table(dbms_xplan.display_cursor(:id))", {"x' or 1 = 1 --"}, cursor},
        {"select * from table(dbms_xplan.display_cursor(:id, :child))", {"an05xyz", "it's"}, cursor},
        {"select * from table(dbms_xplan.display(null, :s))", {"st1"}, ""},
        {"select * from table(dbms_xplan.display(null, :s))", {"x' or 1 = 1 --"}, plan},
        {"select * from table(dbms_xplan.display(:t))", {"plan_table where 1 = 0"}, plan},
        // a column: the statement id of the database's cursor views, a child of any table's number column
        {"select * from gv$sql s, table(dbms_xplan.display_cursor(s.sql_id, s.child_number))", {}, ""},
        {"select * from sys.v_$session s, table(dbms_xplan.display_cursor(s.sql_id, s.sql_child_number))", {}, ""},
        {"select * from v$sql s, table(dbms_xplan.display_cursor(s.sql_text, 0))", {}, cursor},
        {"select * from xx_saved_ids s, table(dbms_xplan.display_cursor(s.sql_id, 0))", {}, cursor},
        {"select * from app.v$sql s, table(dbms_xplan.display_cursor(s.sql_id, 0))", {}, cursor},
        {"select * from (select sql_id from v$sql) s, table(dbms_xplan.display_cursor(s.sql_id, 0))", {}, cursor},
        {"select * from v$sql s, table(dbms_xplan.display_cursor(sql_id, 0))", {}, cursor},
        {"select * from v$sql s, table(dbms_xplan.display_cursor(s.sql_id, s.child_number, s.sql_text))", {}, cursor},
        // DBMS_METADATA: names and versions, no URL, no transform but DDL, no column
        {"select dbms_metadata.get_ddl('MATERIALIZED VIEW', :n, 'FUSION', '19.0.0') from dual", {"XX_MV"}, ""},
        {"select dbms_metadata.get_ddl('TABLE', :n) from dual", {"http://x/s.xsl"}, ddl},
        {"select dbms_metadata.get_ddl('TABLE', 'T', transform => 'DDL') from dual", {}, ""},
        {"select dbms_metadata.get_ddl('TABLE', 'T', transform => 'http://x/s.xsl') from dual", {}, ddl},
        {"select dbms_metadata.get_ddl('TABLE', t.table_name) from user_tables t", {}, ddl},
        {"select dbms_metadata.get_ddl('TABLE', 'T', stylesheet => 'x') from dual", {}, ddl},
        {"select dbms_metadata.get_dependent_ddl('INDEX', 'XX_ORDERS', null, null, null, 'http://x/s.xsl') from dual",
         {},
         refusal(mcp::text::not_read_only_member(
             "DBMS_METADATA.GET_DEPENDENT_DDL given more than NULL or a name, or a transform but DDL"))},
        {"select dbms_metadata.get_granted_ddl('OBJECT_GRANT', 'XX_APP', object_count => 100) from dual", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto checked = check_select_sql(c.sql, c.binds);
        EXPECT_EQ(checked ? "" : checked.error(), c.result);
    }
}

TEST(ScriptSplitter, CutsWhereAScriptRunnerDoes) {
    struct Split {
        std::string_view script;
        std::size_t statements;
    };
    const Split cases[] = {
        {"select 1 from dual; select 2 from dual", 2},
        {"select 'a;b', \"c;d\", q'[;]', nq'{';}' from dual -- ;", 1},
        {"select 1 from dual\n/\nselect 2 from dual", 2},
        {"select 1 from dual\r\n\r\nselect 2 from dual", 2},
        {"select 'a\n\n/\n' from dual", 1},
        {"select 1 /* ;\n\n*/ from dual", 1},
        {"select q'[it's]' from dual; x", 2},
        {"select 1 from dual\u2028/\u2028select 2 from dual", 2},
        {"select 1 from dual\u2029 \u0085select 2 from dual", 2},
        {"select 1 -- x\u0085; from dual", 2},  // the comment ends at the NEL
        {"select 'a\u2028/\u2028' from dual", 1},
        {"select 1 from dual\f/\fselect 2 from dual", 2},  // form feed and vertical tab end lines too
        {"select 1 from dual\v\vselect 2 from dual", 2},
        {"select 'a\f/\f' from dual", 1},
        {"select 1q'[;']' from dual", 1},  // a q-quote right after a number
        {"select 1fq'[x']'; select 2 from dual", 2},
        {"select x1q'[x' ; ']' from dual", 2},  // not after a name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(split_script(c.script).size(), c.statements);
    }
}

}  // namespace
}  // namespace qv::test
