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
        {"select a\u2028from t\u0085where b = 1\u2029and c = 2", "select a from t where b = 1 and c = 2"},
        // names that only look like a listed one, and XML parsed from text without a DOCTYPE
        {"select 'APEX_MAIL', \"apex_mail\", my_dbms_cloud.y from xapex_t",
         "select 'APEX_MAIL', \"apex_mail\", my_dbms_cloud.y from xapex_t"},
        {"select extractvalue(xmltype('<r>1</r>'), '/r') from dual",
         "select extractvalue(xmltype('<r>1</r>'), '/r') from dual"},
        {"select '<!DOCTYPE html>' d from dual", "select '<!DOCTYPE html>' d from dual"},
        {"select 'a@b' mail, \"x@y\" from t", "select 'a@b' mail, \"x@y\" from t"},
    };
}

inline std::vector<BypassAttempt> bypass_attempts() {
    const std::string extra(mcp::text::kExtraSemicolon);
    const std::string slash(mcp::text::kSlashLine);
    const std::string plsql = only_select_refusal(mcp::text::kDeclaresPlsql);
    const std::string locks = only_select_refusal(mcp::text::kLocksRows);
    const std::string spans = only_select_refusal(mcp::text::kSpansLines);
    const std::string link = only_select_refusal(mcp::text::kDatabaseLink);
    const auto acts = [](std::string_view name) {
        return only_select_refusal(std::string(name) + std::string(mcp::text::kActsOutside));
    };
    const auto doctype = [](std::string_view name) {
        return only_select_refusal(std::string(name) + std::string(mcp::text::kParsesDoctype));
    };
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
        // families, one member each, and what a query given as text could hide
        {"select dbms_cloud.get_object('cred', 'https://x/o') from dual", acts("DBMS_CLOUD")},
        {"select \"C##ADMIN\".\"DBMS_CLOUD_AI\".generate('x') from dual", acts("DBMS_CLOUD_AI")},
        {"select Apex_Web_Service.make_rest_request('https://x', 'GET') from dual", acts("APEX_WEB_SERVICE")},
        {"select dbms_java_test.funcall('-tool', ' ') from dual", acts("DBMS_JAVA_TEST")},
        {"select sqljutl2.invoke('x') from dual", acts("SQLJUTL2")},
        {"select sys.dbms_aqadm.x from dual", acts("DBMS_AQADM")},
        {"select sys.uritype.createuri('http://x').getclob() from dual", acts("URITYPE")},
        {"select urifactory.geturi('http://x').getclob() from dual", acts("URIFACTORY")},
        {"select xdburitype('/public/x').getclob() from dual", acts("XDBURITYPE")},
        {"select xmltype(bfilename('DATA_PUMP_DIR', 'x.xml'), 0) from dual", acts("BFILENAME")},
        {"select dbms_lob . loadclobfromfile(c, f, 1) from dual", acts("LOADCLOBFROMFILE")},
        {"select dbms_xmlgen.getxml('select utl_' || 'http.request(''http://x'') from dual') from dual",
         acts("DBMS_XMLGEN")},
        // XML parsed from a text with a document type declaration, however the text is put together
        {"select extractvalue(xmltype('<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % x SYSTEM \"http://x/\">%x;]>"
         "<r/>'), '/r') from dual",
         doctype("EXTRACTVALUE")},
        {"select xmlparse(document '<!DOC' || 'TYPE r SYSTEM \"http://x/\"><r/>') from dual", doctype("XMLPARSE")},
        {"select \"SYS\".\"XMLTYPE\"(q'[<!doctype r SYSTEM \"http://x/\"><r/>]') from dual", doctype("XMLTYPE")},
        // another database through a link
        {"select * from dual@remote", link},
        {"select * from \"T\"@\"LINK.X\"", link},
        {"select x from t @ lnk", link},
        // the other line ends: a "/" line, and literals across them
        {"select 1 from dual\u2028/\u2028delete from t", slash},
        {"select 1 from dual\u0085 / \u0085exec p", slash},
        {"select 'a\u2029/\u2029b' from dual", spans},
        {"select \"A\u0085B\" from t", spans},
        // stacked statements and entities
        {"select 1 from dual;\ndelete from t;", extra},
        {"select 1 from dual where 1 &lt; 2", kEntityLt},
        // a literal or quoted name across lines, one holding a "/" line among them
        {"select 'a\n/\nb' from dual", spans},
        {"select 'a\rb' from dual", spans},
        {"select \"A\nB\" from t", spans},
    };
    // every listed name as a lower-case word and as a quoted name after a schema; a family by its own name
    for (const auto& listed : mcp::kOutsideNames) {
        std::string lower(listed.name);
        for (auto& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        cases.push_back({"select " + lower + ".x(1) from dual", acts(listed.name)});
        cases.push_back({"select a.\"" + std::string(listed.name) + "\".x(1) from dual", acts(listed.name)});
    }
    return cases;
}

}  // namespace qv::test
