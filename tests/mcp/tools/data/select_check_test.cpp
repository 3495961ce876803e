// The read-only gate: the statement checks with their texts, a corpus of attempts to get something other
// than one query past it, and what must pass; whatever passes is one line and one statement for a
// script runner (tests/support/script_splitter.hpp).
#include "mcp/tools/data/select_check.hpp"

#include <gtest/gtest.h>

#include "support/script_splitter.hpp"

namespace qv::test {
namespace {

using mcp::check_select_sql;

const std::string kOnly(mcp::text::kOnlySelect);

std::string refusal(std::string_view what) {
    return kOnly + std::string(what);
}

const std::string kEntityLt =
    "the SQL contains the HTML/XML entity `&lt;`; write the character itself (<, >, &, quotes) — the SQL is sent "
    "as-is, not as markup";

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
    const std::string extra(mcp::text::kExtraSemicolon);
    const std::string slash(mcp::text::kSlashLine);
    const std::string plsql = refusal(mcp::text::kDeclaresPlsql);
    const std::string locks = refusal(mcp::text::kLocksRows);
    const std::string spans = refusal(mcp::text::kSpansLines);
    std::vector<Case> cases = {
        // a q-quote whose apostrophe a plain quote tracker would take for an opening quote hides what follows
        {"select q'[it's]' from dual; delete from t where 'x' = 'x'", extra},
        {"select q'{it's}' from dual; delete from t where 'x' = 'x'", extra},
        {"select q'(it's)' from dual; delete from t where 'x' = 'x'", extra},
        {"select q'<it's>' from dual; delete from t where 'x' = 'x'", extra},
        {"select q'!it's!' from dual; delete from t where 'x' = 'x'", extra},
        {"select Q'[it's]' from dual; delete from t where 'x' = 'x'", extra},
        {"select nq'[it's]' from dual; delete from t where 'x' = 'x'", extra},
        {"select NQ'#it's#' from dual; delete from t where 'x' = 'x'", extra},
        // "/" lines run the buffer in a script runner
        {"select 1 from dual\n/\ndelete from t", slash},
        {"select 1 from dual\n/ \t\ndelete from t", slash},
        {"select 1 from dual\r\n  /\r\nexec p", slash},
        {"select 1 from dual -- x\n/", slash},
        // PL/SQL declared in the query: with its ";" or, if written without, by the WITH clause itself
        {"with function f(p varchar2 default q'[']') return varchar2 is begin return p; end; select f('a') from dual",
         extra},
        {"with procedure p is pragma autonomous_transaction; begin delete from t; commit; end; select 1 from dual",
         extra},
        {"WITH\nFUNCTION f RETURN NUMBER IS BEGIN RETURN 1 END SELECT f FROM dual", plsql},
        {"with procedure p is begin null end select 1 from dual", plsql},
        {"select * from (with /* x */ function f return number is begin return 1 end select f from dual)", plsql},
        // FOR UPDATE in any spelling
        {"select * from t for update", locks},
        {"SELECT * FROM T FOR UPDATE NOWAIT", locks},
        {"select * from t for/**/update", locks},
        {"select * from t for\nupdate of a", locks},
        {"select * from t where 1 = 1for update", locks},
        // calls that act outside the query, however the package is named
        {"select utl_http.request('http://x') from dual", refusal("UTL_HTTP can act outside the query")},
        {"select SYS.UTL_HTTP.request('http://x') from dual", refusal("UTL_HTTP can act outside the query")},
        {"select \"UTL_HTTP\".request('http://x') from dual", refusal("UTL_HTTP can act outside the query")},
        {"select \"SYS\".\"UTL_HTTP\".request('http://x') from dual", refusal("UTL_HTTP can act outside the query")},
        {"select sys . utl_http . request('x') from dual", refusal("UTL_HTTP can act outside the query")},
        {"select httpuritype('http://x').getclob() from dual", refusal("HTTPURITYPE can act outside the query")},
        {"select dbms_pipe.receive_message('p') from dual", refusal("DBMS_PIPE can act outside the query")},
        // stacked statements and entities
        {"select 1 from dual;\ndelete from t;", extra},
        {"select 1 from dual where 1 &lt; 2", kEntityLt},
        // a literal or quoted name across lines, one holding a "/" line among them
        {"select 'a\n/\nb' from dual", spans},
        {"select 'a\rb' from dual", spans},
        {"select \"A\nB\" from t", spans},
    };
    // every listed package as a lower-case word and as a quoted name
    for (const auto name : mcp::kSideEffectPackages) {
        std::string lower(name);
        for (auto& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        const std::string refused = refusal(std::string(name) + " can act outside the query");
        cases.push_back({"select " + lower + ".x(1) from dual", refused});
        cases.push_back({"select a.\"" + std::string(name) + "\".x(1) from dual", refused});
    }
    expect_checks(cases);
}

TEST(CheckSelectSql, PassesQueriesAsOneLine) {
    expect_checks({
        {"select 1 from dual", "select 1 from dual"},
        {"(select a from t)", "(select a from t)"},
        {"with x as (select 1 a from dual)\nselect a from x", "with x as (select 1 a from dual) select a from x"},
        {"select q'[a;b]', q'[it's]' from dual", "select q'[a;b]', q'[it's]' from dual"},
        {"select '--' a from dual", "select '--' a from dual"},
        {"select /*+ full(t) */ a -- note\r\nfrom t", "select   a  from t"},
        {"select N'it''s' from dual", "select N'it''s' from dual"},
        {"select a for_update, \"UPDATE\" from t", "select a for_update, \"UPDATE\" from t"},
        {"select 'UTL_HTTP', \"utl_http\", dbms_sql_x from dual",
         "select 'UTL_HTTP', \"utl_http\", dbms_sql_x from dual"},
        {"select 1 from dual;", "select 1 from dual"},
        {"select 10\n/ 2 from dual", "select 10 / 2 from dual"},  // no "/" line: "/ 2"
        // what rests on line structure alone leaves as one line, one statement for a script runner
        {"select 1 from dual\n\nexec p", "select 1 from dual  exec p"},
        {"select 1 from dual -- x\ndelete from t", "select 1 from dual  delete from t"},
        {"select x from t where a = :a\r\nand b = 2", "select x from t where a = :a and b = 2"},
    });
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(split_script(c.script).size(), c.statements);
    }
}

}  // namespace
}  // namespace qv::test
