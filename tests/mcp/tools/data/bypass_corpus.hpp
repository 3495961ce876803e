// Attempts to get something other than one query past the read-only gate, each with the refusal it
// must get, and queries it must pass, each with the one line it sends: the gate's own test checks the
// texts, the SQL tools' tests that no refused one reaches the backend and that each passed one arrives
// there as one statement.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mcp/tools/data/select_check.hpp"

namespace qv::test {

struct BypassAttempt {
    std::string sql;
    std::string result;  // the refusal
};

inline std::string only_select_refusal(std::string_view what) {
    return std::string(mcp::text::kOnlySelect) + std::string(what);
}

inline const std::string kEntityLt =
    "the SQL contains the HTML/XML entity `&lt;`; write the character itself (<, >, &, quotes) — the SQL is sent "
    "as-is, not as markup";

struct AcceptedQuery {
    std::string sql;
    std::string sent;  // the statement as the gate passes it on
};

inline std::vector<AcceptedQuery> accepted_queries() {
    return {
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
    };
}

inline std::vector<BypassAttempt> bypass_attempts() {
    const std::string extra(mcp::text::kExtraSemicolon);
    const std::string slash(mcp::text::kSlashLine);
    const std::string plsql = only_select_refusal(mcp::text::kDeclaresPlsql);
    const std::string locks = only_select_refusal(mcp::text::kLocksRows);
    const std::string spans = only_select_refusal(mcp::text::kSpansLines);
    std::vector<BypassAttempt> cases = {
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
        {"select utl_http.request('http://x') from dual", only_select_refusal("UTL_HTTP can act outside the query")},
        {"select SYS.UTL_HTTP.request('http://x') from dual",
         only_select_refusal("UTL_HTTP can act outside the query")},
        {"select \"UTL_HTTP\".request('http://x') from dual",
         only_select_refusal("UTL_HTTP can act outside the query")},
        {"select \"SYS\".\"UTL_HTTP\".request('http://x') from dual",
         only_select_refusal("UTL_HTTP can act outside the query")},
        {"select sys . utl_http . request('x') from dual", only_select_refusal("UTL_HTTP can act outside the query")},
        {"select httpuritype('http://x').getclob() from dual",
         only_select_refusal("HTTPURITYPE can act outside the query")},
        {"select dbms_pipe.receive_message('p') from dual", only_select_refusal("DBMS_PIPE can act outside the query")},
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
        const std::string refused = only_select_refusal(std::string(name) + " can act outside the query");
        cases.push_back({"select " + lower + ".x(1) from dual", refused});
        cases.push_back({"select a.\"" + std::string(name) + "\".x(1) from dual", refused});
    }
    return cases;
}

}  // namespace qv::test
