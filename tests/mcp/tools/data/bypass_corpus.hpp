// Attempts to get something other than one query past the read-only gate, each with the refusal it
// must get, and queries it must pass, each with the one line it sends: the gate's own test checks the
// texts, the SQL tools' tests that no refused one reaches the backend and that each passed one arrives
// there as one statement.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "corpus_cases.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "program_corpus.hpp"
#include "reading_corpus.hpp"
#include "scope_corpus.hpp"
#include "source_corpus.hpp"
#include "supplied_corpus.hpp"
#include "xquery_corpus.hpp"

namespace qv::test {

// Builds the two lists the read-only gate and the SQL tools are tested with: statements that must
// pass, paired with the line sent for them, and statements that must be refused, paired with the
// exact refusal. Both functions start from rows written here and then append rows from the
// included corpora. Three shared tables feed both lists, and an empty refusal puts a row in the
// passing one. Expected refusals are mostly composed from the constants and helpers in qv::mcp;
// this entity text is spelled out in full instead. Nothing is kept between calls, so each call
// builds its list anew.
inline const std::string kEntityLt =
    "the SQL contains the HTML/XML entity `&lt;`; write the character itself (<, >, &, quotes) — the SQL is sent "
    "as-is, not as markup";

// The second string follows from the first by a few rewrites. A block comment or hint becomes one
// space, a line comment together with its line end becomes one space, any other line end becomes
// one space with CR LF counting as one, and a single closing semicolon is dropped. Blanks already
// there stay, so a block comment with a blank on either side leaves three spaces, as in the
// user@host row, and two line feeds in a row leave two. Count the spaces when adding a row with
// comments or line breaks.
inline std::vector<AcceptedQuery> accepted_queries() {
    // Several rows sit one step away from a refused one, so a rule made too strict fails here and
    // one made too loose fails in bypass_attempts(). "select ai, b from t" passes with its comma,
    // while "select ai from customers" is refused; a slash followed by 2 is a division, while a
    // slash alone on its line is refused; CURRVAL passes and NEXTVAL does not. In the form feed
    // row the escape ends after its first f, so the word that follows is still "from".
    std::vector<AcceptedQuery> queries = {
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
        // everyday reads: columns and views named like a listed construct, analytic functions and aggregates,
        // hierarchies, pivots, an "@" in a comment, a sequence's CURRVAL and the plain plan displays
        {"select external_id, job, lock, file, type, location, preprocessor from t",
         "select external_id, job, lock, file, type, location, preprocessor from t"},
        {"select application_id, application_name from apex_applications",
         "select application_id, application_name from apex_applications"},
        {"select m.mail_to from apex_mail_queue m, apex_workspaces w",
         "select m.mail_to from apex_mail_queue m, apex_workspaces w"},
        {"select d, listagg(n, ',') within group (order by n) l, row_number() over (partition by d order by n) r "
         "from t group by d, n",
         "select d, listagg(n, ',') within group (order by n) l, row_number() over (partition by d order by n) r "
         "from t group by d, n"},
        {"select rtrim(xmlagg(xmlelement(e, n || ',')).extract('//text()').getclobval(), ',') from t",
         "select rtrim(xmlagg(xmlelement(e, n || ',')).extract('//text()').getclobval(), ',') from t"},
        {"select j.id from t, json_table(t.doc, '$.items[*]' columns (id number path '$.id')) j",
         "select j.id from t, json_table(t.doc, '$.items[*]' columns (id number path '$.id')) j"},
        {"select level, lpad(' ', level) || n from t connect by prior id = parent_id start with parent_id is null",
         "select level, lpad(' ', level) || n from t connect by prior id = parent_id start with parent_id is null"},
        {"select * from (select job, d, n from t) pivot (sum(n) for d in (10, 20))",
         "select * from (select job, d, n from t) pivot (sum(n) for d in (10, 20))"},
        {"select a /* user@host */ from t", "select a   from t"},
        {"select s.currval, 1 as gr\u00F6\u00DFe from dual", "select s.currval, 1 as gr\u00F6\u00DFe from dual"},
        {"select ai.invoice_id, ai.amount from ap_invoices_all ai",
         "select ai.invoice_id, ai.amount from ap_invoices_all ai"},
        {"select ai, b from t", "select ai, b from t"},
        {"select * from table(dbms_xplan.display)", "select * from table(dbms_xplan.display)"},
        {"select * from table(dbms_xplan.display())", "select * from table(dbms_xplan.display())"},
        {"select * from table(dbms_xplan.display(null, 'st1', 'ALL +PEEKED_BINDS', null))",
         "select * from table(dbms_xplan.display(null, 'st1', 'ALL +PEEKED_BINDS', null))"},
        {"select * from table(sys.dbms_xplan.display(table_name => 'SYS.PLAN_TABLE$', format => 'BASIC'))",
         "select * from table(sys.dbms_xplan.display(table_name => 'SYS.PLAN_TABLE$', format => 'BASIC'))"},
        {"select * from table(dbms_xplan.display_cursor('an05xyz', 0, 'ALLSTATS LAST'))",
         "select * from table(dbms_xplan.display_cursor('an05xyz', 0, 'ALLSTATS LAST'))"},
        // XML parsed from a column, or read from it, stays allowed
        {"select extractvalue(t.doc, '/r/a') || ' ' || t.n from t",
         "select extractvalue(t.doc, '/r/a') || ' ' || t.n from t"},
        {"select x.a from t, xmltable('/r' passing xmltype(t.c) columns a varchar2(9) path 'a', i xmltype path 'i') x",
         "select x.a from t, xmltable('/r' passing xmltype(t.c) columns a varchar2(9) path 'a', i xmltype path 'i') x"},
        {"select x.a || x.b from t, xmltable('/r' passing t.x columns a varchar2(9) path 'a', b xmltype path 'b') x",
         "select x.a || x.b from t, xmltable('/r' passing t.x columns a varchar2(9) path 'a', b xmltype path 'b') x"},
        {"select * from table(apex_data_parser.parse(p_content => t.b, p_file_name => 'x.xml')) p, t",
         "select * from table(apex_data_parser.parse(p_content => t.b, p_file_name => 'x.xml')) p, t"},
        {"select xmltype(t.c).extract('/r/a/text()').getstringval() from t",
         "select xmltype(t.c).extract('/r/a/text()').getstringval() from t"},
        // form feed and vertical tab end lines like the others
        {"select a\ffrom t\vwhere b = 1", "select a from t where b = 1"},
    };
    // The same string serves as input and as expected output, so these reads must already be in
    // their sent form: one line, no comment outside a literal, no closing semicolon. A read with a
    // line feed in it would fail here even if the gate passed it, because the line feed is sent as
    // a space.
    for (auto& read : everyday_reads())
        queries.push_back({read, read});
    for (auto& read : xml_program_and_edge_reads())
        queries.push_back({read, read});
    for (auto& read : own_name_reads())
        queries.push_back({read, read});
    // An empty refusal means the statement must pass. bypass_attempts() walks the same table and
    // takes the rows with a refusal, so each row lands in exactly one list. A row whose refusal is
    // left empty by mistake does not drop out of the tests; it turns into a statement that has to
    // pass, and has to be sent unchanged.
    for (auto& row : scope_cases())
        if (row.refusal.empty()) queries.push_back({row.sql, row.sql});
    for (auto& row : xquery_parse_cases())
        if (row.refusal.empty()) queries.push_back({row.sql, row.sql});
    for (auto& row : reading_cases())
        if (row.refusal.empty()) queries.push_back({row.sql, row.sql});
    return queries;
}

// Each row names one refusal even where the statement breaks several rules, so the rows also fix
// which rule answers first. A WITH FUNCTION whose body has semicolons must get the semicolon
// refusal, and the PL/SQL one is expected where the declaration is written without them. The row
// with the HTML entity holds a semicolon too, yet must get the entity text. Reordering the gate's
// checks can therefore fail rows whose statement is still refused.
inline std::vector<BypassAttempt> bypass_attempts() {
    // This text and the slash one are expected as they stand, while the reasons below go through
    // only_select_refusal() first, so a new row should use these ready strings and helpers, not
    // the bare constants. One semicolon at the very end is not extra: "select 1 from dual;" is in
    // accepted_queries().
    const std::string extra(mcp::text::kExtraSemicolon);
    // A line counts when it holds one slash and otherwise only blanks: spaces, a tab or a form
    // feed beside it change nothing. The end of the text closes such a line as well, so the row
    // that ends in a slash after a line comment is refused although no second statement follows.
    const std::string slash(mcp::text::kSlashLine);
    // Expected wherever FUNCTION or PROCEDURE comes right after WITH, in either case, across a
    // line break or a comment, and inside a subquery as well as at the start.
    const std::string plsql = only_select_refusal(mcp::text::kDeclaresPlsql);
    // FOR and UPDATE count as two words even when only a comment or a line break parts them. In "1
    // = 1for update" the number has to end before the word begins, or the clause would be missed.
    // The accepted column for_update is a single word and passes.
    const std::string locks = only_select_refusal(mcp::text::kLocksRows);
    // Covers quoted names as well as string literals, and every kind of line end used in these
    // rows, not just the line feed. It goes before the slash rule: where a "/" line lies inside a
    // literal, this is the refusal expected.
    const std::string spans = only_select_refusal(mcp::text::kSpansLines);
    // An "@" counts with blanks around it and between quoted names. Inside a literal, a quoted
    // name or a comment it passes, as the rows with a@b, x@y and user@host in accepted_queries()
    // show.
    const std::string link = only_select_refusal(mcp::text::kDatabaseLink);
    // The name is given in capitals and without its schema, however the statement spells it:
    // quoted, with blanks around the dots, or with letters that fold to plain ones, as in the row
    // that expects DBMS_PIPE. The name is turned into a std::string first because a string_view
    // cannot be the left side of this concatenation. Some UTL_HTTP rows below spell the sentence
    // out instead of calling this helper, and so pin its wording as well.
    const auto acts = [](std::string_view name) {
        return only_select_refusal(std::string(name) + std::string(mcp::text::kActsOutside));
    };
    // The name is that of the parsing call, and the outer one where calls nest:
    // extractvalue(xmltype(...)) expects EXTRACTVALUE. Two literals joined by "||" are judged as
    // one text, so a declaration split between them still gets this refusal and not the one for
    // built text. The same declaration selected as a plain string passes.
    const auto doctype = [](std::string_view name) {
        return only_select_refusal(std::string(name) + std::string(mcp::text::kParsesDoctype));
    };
    // Takes the call that parses and then the piece that makes its text unreadable in advance: an
    // operator, a function name, or a description such as "a hex string". With chr() between two
    // literals the expected piece is "||", since the whole text can no longer be read from the
    // literals alone. In the row that parses the result of an inner extractvalue(), the outer
    // XMLTYPE is the parser and EXTRACTVALUE the piece.
    const auto built = [](std::string_view parser, std::string_view how) {
        return only_select_refusal(mcp::text::parses_built_text(parser, how));
    };
    // The second argument is the loader as the refusal writes it, not as the statement does:
    // "document (" with a blank and "fn:collection(" with a prefix are expected as "document()"
    // and "collection()". An import element is named without brackets.
    const auto loads = [](std::string_view parser, std::string_view loader) {
        return only_select_refusal(mcp::text::loads_document(parser, loader));
    };
    // Takes package and function without the schema, so the quoted SYS form also expects
    // DBMS_XPLAN.DISPLAY. The displays themselves are allowed: a plain table name, a null filter
    // and literal formats pass in accepted_queries(). A filter, a computed table name or a table
    // name that carries more than a name is refused.
    const auto pastes = [](std::string_view call) { return only_select_refusal(mcp::text::pastes_arguments(call)); };
    // The word counts in mixed case, in double quotes, and with a comment or line break before its
    // bracket, and also in the EXTERNAL MODIFY form after a table name. A column such as
    // external_id passes.
    const std::string external = only_select_refusal(mcp::text::kExternalTable);
    const std::string nextval = only_select_refusal(mcp::text::kNextval);
    const std::string select_ai = only_select_refusal(mcp::text::kSelectAi);
    // Each text is written under two layers of quoting, C++ first and SQL second. A doubled
    // backslash reaches the gate as one backslash followed by plain characters, while a single one
    // before u2028 becomes the line separator itself. In the row starting "select 1q'[x']'",
    // reading the quote as a plain one would end it after x and open another at the next
    // apostrophe, so the utl_http call would pass for literal text; the expected refusal proves
    // that it is seen as code.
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
        // form feed and vertical tab end lines too: a "/" line between them, a literal across them
        {"select 1 from dual\f/\fdelete from t", slash},
        {"select 1 from dual\v/\vdelete from t", slash},
        {"select 1 from dual\r\n\f/ \vexec p", slash},
        {"select 'a\f/\fb' from dual", spans},
        {"select \"A\vB\" from t", spans},
        // inline external tables, however written: they read server files and URLs, and run programs
        {"select * from external ((a varchar2(99)) type oracle_loader default directory data_pump_dir "
         "location ('x.log')) x",
         external},
        {"select * from EXTERNAL((a varchar2(4000)) TYPE ORACLE_BIGDATA ACCESS PARAMETERS "
         "(com.oracle.bigdata.fileformat=csv) LOCATION ('https://198.51.100.1/x.csv') REJECT LIMIT UNLIMITED) x",
         external},
        {"select * from external ((a varchar2(99)) type oracle_loader default directory d access parameters "
         "(records delimited by newline preprocessor d:'run.sh') location ('x')) x",
         external},
        {"select * from t ExTeRnAl/* x */\n(\n(a int) location ('x')) x", external},
        {"select * from \"EXTERNAL\" ((a int) location ('x')) x", external},
        {"select * from sales_ext external modify (location ('other.log'))", external},
        // a sequence's NEXTVAL, and SELECT AI
        {"select s.nextval from dual", nextval},
        {"select hr.\"S\" . NextVal from dual", nextval},
        {"select \"NEXTVAL\" from dual", nextval},
        {"select ai narrate how many customers are there", select_ai},
        {"SELECT AI showsql top products", select_ai},
        {"select ai from customers", select_ai},  // a prompt, for SELECT AI; a column named AI is read as "AI"
        // names that fold to a listed one as the database folds them; a q-quote right after a number
        {"select httpur\u0131type('http://x/').getclob() from dual", acts("HTTPURITYPE")},
        {"select dbm\u017F_pipe.receive_message('p') from dual", acts("DBMS_PIPE")},
        {"select \uFF35\uFF34\uFF2C_http.request('http://x/') from dual", acts("UTL_HTTP")},
        {"with funct\u0131on f return number is begin return 1 end select f from dual", plsql},
        {"select 1q'[x']', utl_http.request('http://x/') from dual", acts("UTL_HTTP")},
        {"select 1fq'[x']' from dual; delete from t where 'x' = 'x'", extra},
        // statement text, web services and the APEX packages behind their names
        {"select dbms_sqlhash.gethash('select utl_' || 'http.request(''http://x/'') from dual', 2) from dual",
         acts("DBMS_SQLHASH")},
        {"select dbms_vector.utl_to_embedding('x', json('{\"provider\":\"ocigenai\",\"url\":\"https://x/\"}')) "
         "from dual",
         acts("DBMS_VECTOR")},
        {"select * from dbms_vector_chain.utl_to_chunks(dbms_vector_chain.utl_to_text(t.doc)) c, t",
         acts("DBMS_VECTOR_CHAIN")},
        {"select dbms_stats.create_extended_stats(null, 'T', '(a, b)') from dual", acts("DBMS_STATS")},
        {"select * from table(dbms_sqltune.select_cursor_cache('1 = 1 and x is not null'))", acts("DBMS_SQLTUNE")},
        {"select apex_exec.open_query_context(p_sql_query => 'select 1 from dual') from dual", acts("APEX_EXEC")},
        {"select apex_240100.wwv_flow_webservices_api.make_rest_request('https://x/', 'GET') from dual",
         acts("WWV_FLOW_WEBSERVICES_API")},
        {"select htmldb_util.get_print_document('x', 'y') from dual", acts("HTMLDB_UTIL")},
        {"select dbms_xmlparser.parse('http://x/r.xml') from dual", acts("DBMS_XMLPARSER")},
        // DBMS_XPLAN's displays paste their filter and table name into the query they run
        {"select * from table(dbms_xplan.display('plan_table', null, 'ALL', "
         "'1=1 and utl_' || 'http.request(''http://x/'') is not null'))",
         pastes("DBMS_XPLAN.DISPLAY")},
        {"select * from table(dbms_xplan.display(filter_preds => 'plan_id > 0'))", pastes("DBMS_XPLAN.DISPLAY")},
        {"select * from table(\"SYS\".\"DBMS_XPLAN\".\"DISPLAY\"('plan_table where 1 = 0 union all select 1 from x'))",
         pastes("DBMS_XPLAN.DISPLAY")},
        {"select * from table(dbms_xplan.display(chr(80) || 'LAN_TABLE'))", pastes("DBMS_XPLAN.DISPLAY")},
        {"select * from table(dbms_xplan.display(null, null, 'ALL', null, 'TEXT', 'x'))", pastes("DBMS_XPLAN.DISPLAY")},
        {"select dbms_xplan.display_plan(statement_id => 'it''s') from dual", pastes("DBMS_XPLAN.DISPLAY_PLAN")},
        // XML parsed from a text the statement builds: joins, character codes, substitutions, raw and hex,
        // escapes, and XML read back as text
        {"select xmltype('<!DO'||chr(67)||'TYPE r SYSTEM \"http://x/\"><r/>') from dual", built("XMLTYPE", "||")},
        {"select xmltype(replace('<!DOCXTYPE r SYSTEM \"http://x/\"><r/>', 'X')) from dual",
         built("XMLTYPE", "REPLACE")},
        {"select xmlparse(document lpad('TYPE r SYSTEM \"http://x/\"><r/>', 40, '<!DOC')) from dual",
         built("XMLPARSE", "LPAD")},
        {"select xmltype(unistr('\\003C!DOC\\0054YPE r SYSTEM \"http://x/\"><r/>')) from dual",
         built("XMLTYPE", "UNISTR")},
        {"select xmltype(hextoraw('3c21'), nls_charset_id('AL32UTF8')) from dual", built("XMLTYPE", "HEXTORAW")},
        {"select xmltype(utl_raw.cast_to_varchar2('3C21444F43545950452072205359535445')) from dual",
         built("XMLTYPE", "a hex string")},
        {"select xmltype(json_value('{\"d\":\"<!DOC\\u0054YPE r SYSTEM \\\"http://x/\\\"><r/>\"}', '$.d')) from dual",
         built("XMLTYPE", "`\\u`")},
        {"select xmltype(extractvalue(xmltype('<r><![CDATA[<!DOC]]>TYPE r SYSTEM \"http://x/\"<![CDATA[><r/>]]></r>'), "
         "'/r')) from dual",
         built("XMLTYPE", "EXTRACTVALUE")},
        {"with q as (select xmlquery('concat(\"<!DOC\", \"TYPE r SYSTEM ...\")' returning content).getstringval() s "
         "from dual) select xmltype(q.s) from q",
         built("XMLTYPE", "XMLQUERY")},
        {"select * from table(apex_data_parser.parse(p_content => utl_raw.cast_to_raw(replace('<!DOCXTYPE r', 'X')), "
         "p_file_name => 'x.xml'))",
         built("APEX_DATA_PARSER", "UTL_RAW")},
        // a stylesheet or query that loads another document
        {"select xmltransform(t.doc, xmltype('<xsl:stylesheet version=\"1.0\" "
         "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\">"
         "<xsl:copy-of select=\"document (''http://x/'')\"/></xsl:template></xsl:stylesheet>')) from t",
         loads("XMLTRANSFORM", "document()")},
        {"select xmltransform(t.doc, xmltype('<xsl:stylesheet><xsl:import "
         "href=\"http://x/s.xsl\"/></xsl:stylesheet>')) "
         "from t",
         loads("XMLTRANSFORM", "import")},
        {"select xmltransform(t.doc, xmltype('<s><v select=\"&#100;ocument(''http://x/'')\"/></s>')) from t",
         built("XMLTYPE", "`&#`")},
        {"select xmlquery('doc(\"http://x/r.xml\")/r' returning content) from dual", loads("XMLQUERY", "doc()")},
        {"select * from xmltable('fn:collection(\"http://x/\")' columns a varchar2(9) path '.')",
         loads("XMLTABLE", "collection()")},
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
        // A copy, because the list entry is needed unchanged for the quoted form and for the
        // refusal.
        std::string lower(listed.name);
        // Lowers A to Z by hand, so the result does not depend on the locale; digits, underscores
        // and other signs stay. The arithmetic gives an int, hence the cast back to char.
        for (auto& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        // A listed ABC_D gives "select abc_d.x(1) from dual". The member x is a placeholder, so
        // the refusal has to come from the listed name alone, and a name added to the list is
        // tested without a new row here.
        cases.push_back({"select " + lower + ".x(1) from dual", acts(listed.name)});
        // Quoting keeps the letters as they are listed, and the schema in front checks that the
        // name is also found when it is not the first part.
        cases.push_back({"select a.\"" + std::string(listed.name) + "\".x(1) from dual", acts(listed.name)});
    }
    // Taken by reference so that the strings can be moved out instead of copied. The elements are
    // left in an unspecified state, which is fine only as long as nothing reads that container
    // again.
    for (auto& attempt : supplied_call_attempts())
        cases.push_back(std::move(attempt));
    for (auto& attempt : xml_program_attempts())
        cases.push_back(std::move(attempt));
    for (auto& attempt : allow_list_edge_attempts())
        cases.push_back(std::move(attempt));
    for (auto& attempt : computed_column_attempts())
        cases.push_back(std::move(attempt));
    // The other half of the split made in accepted_queries(). The refusal is tested before the row
    // is moved from. Since both functions walk this table, it has to be built fresh for each call;
    // with a shared one, the moves here would spoil the rows for the next caller.
    for (auto& row : scope_cases())
        if (!row.refusal.empty()) cases.push_back({std::move(row.sql), std::move(row.refusal)});
    for (auto& row : xquery_parse_cases())
        if (!row.refusal.empty()) cases.push_back({std::move(row.sql), std::move(row.refusal)});
    for (auto& row : reading_cases())
        if (!row.refusal.empty()) cases.push_back({std::move(row.sql), std::move(row.refusal)});
    // Nothing removes duplicates, so a statement that occurs in two sources is listed twice, each
    // time with the refusal given by its own source; the two must agree.
    return cases;
}

}  // namespace qv::test
