// The gate decides by what it surely knows, never by reading scopes right: a qualifier reads a table's column
// only when every source the statement calls so, at any depth and inside parenthesised joins, is a table or
// view (or a subquery that passes such a column on bare); an alias the reading may have taken for a keyword
// makes its qualifier unknown; a database's name is judged wherever the statement's scope is not surely
// the database's; XQuery's parses of text are refused whatever they are handed; and reads that were refused
// without a reason run. One table by family: attempts with their refusals, and reads that pass as they stand ("").
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "corpus_cases.hpp"

namespace qv::test {

inline std::vector<GateCase> scope_cases() {
    const auto built = [](std::string_view parser, std::string_view how) {
        return only_select_refusal(mcp::text::parses_built_text(parser, how));
    };
    const auto program = [](std::string_view processor, std::string_view how) {
        return only_select_refusal(mcp::text::built_program(processor, "stylesheet", how));
    };
    const auto unlisted = [](std::string_view name) {
        return only_select_refusal(mcp::text::not_read_only_member(name));
    };
    // A text that becomes "<!DOCTYPE r SYSTEM "http://x/"><r/>" once the X is taken out, an inline view of it,
    // and one of a stylesheet that imports another from a URL.
    const std::string doc = "replace('<!DOCXTYPE r SYSTEM \"http://x/\"><r/>', 'X')";
    const std::string view = "(select " + doc + " c from dual)";
    const std::string stylesheet =
        "(select xmlelement(\"xsl:stylesheet\", xmlelement(\"xsl:import\", xmlattributes('http://x/s.xsl' as "
        "\"href\"))) c from dual)";
    const std::string replaced = built("XMLTYPE", "REPLACE");
    const std::string snapshot = unlisted("DBMS_WORKLOAD_REPOSITORY.CREATE_SNAPSHOT");
    const auto names = [](std::string_view parser) {
        return only_select_refusal(mcp::text::names_text_parse(parser, "parse-xml"));
    };
    const std::string parse_xml = names("XMLQUERY");
    return {
        // a parenthesised join's sources are its block's: a computed one named like an outer table, however the
        // text is built, and wherever the name stands
        {"select (select xmltype(t.c) from (dual d join (select chr(60)||chr(33)||chr(68)||chr(79)||chr(67)||'TYPE r "
         "[<!ENTITY % e SYSTEM \"http://x/\"> %e;]><r/>' c from dual) t on 1 = 1)) x from ap_invoices_all t",
         built("XMLTYPE", "CHR")},
        {"select 1 from ap_invoices_all t where exists (select xmltype(t.c) from (dual d join " + view +
             " t on 1 = 1))",
         replaced},
        {"with q as " + view + " select (select xmltype(t.c) from (dual d join q t on 1 = 1)) from ap_invoices_all t",
         replaced},
        {"select (select xmltype(t.c) from (dual d join json_table('{\"c\":\"<!DOC\\u0054YPE r SYSTEM "
         "\\\"http://x/\\\">"
         "<r/>\"}', '$' columns (c varchar2(99) path '$.c')) t on 1 = 1)) from ap_invoices_all t",
         built("XMLTYPE", "`\\u`")},
        {"select (select xmltype(t.c) from (dual d join xmltable('codepoints-to-string((60,33,68,79,67,84,89,80,69))' "
         "columns c varchar2(99) path '.') t on 1 = 1)) from ap_invoices_all t",
         built("XMLTYPE", "XMLTABLE")},
        {"select (select xmltype(dbms_lob.substr(t.c, 2000, 1)) from (dual d join (select to_clob(" + doc +
             ") c from dual) t on 1 = 1)) from ap_invoices_all t",
         replaced},
        {"select (select xmltype(to_clob(t.c)) from (dual d join " + view + " t on 1 = 1)) from ap_invoices_all t",
         replaced},
        {"select (select xmltransform(xmltype('<r/>'), t.c) from (dual d join " + stylesheet +
             " t on 1 = 1)) from ap_invoices_all t",
         program("XMLTRANSFORM", "a column the statement computes")},
        {"select (select xmltype('<r/>').transform(t.c) from (dual d join " + stylesheet +
             " t on 1 = 1)) from ap_invoices_all t",
         program("TRANSFORM", "a column the statement computes")},
        {"select (select xmltype(t.c) from ((dual d join " + view + " t on 1 = 1))) from ap_invoices_all t", replaced},
        {"select 1 from ap_invoices_all t where exists (select 1 from (dual d join " + view +
             " t on xmltype(t.c) is not null))",
         replaced},
        {"select h.id || ': ' || extractvalue(xmltype(m.payload), '/r/a') a from (xx_msg_headers h join "
         "xx_integration_msgs m on m.header_id = h.id)",
         ""},
        // an alias the reading may take for a join or a modifier: its qualifier is unknown, however the outer
        // table of its name is written
        {"select (select xmltype(left.c) from " + view +
             " left left outer join dual d on 1 = 1) x from ap_invoices_all left",
         replaced},
        {"select (select xmltype(cross.c) from " + view + " cross cross join dual d) x from ap_invoices_all cross",
         replaced},
        {"select (select xmltype(natural.c) from " + view +
             " natural natural join dual d) x from ap_invoices_all natural",
         replaced},
        {"select (select xmltype(full.c) from " + view + " full full join dual d on 1 = 1) x from ap_invoices_all full",
         replaced},
        {"select (select xmltype(inner.c) from " + view +
             " inner inner join dual d on 1 = 1) x from ap_invoices_all inner",
         replaced},
        {"select (select xmltype(apply.c) from " + view + " apply) x from ap_invoices_all \"APPLY\"", replaced},
        {"select (select xmltype(\"USING\".c) from " + view + " using) x from ap_invoices_all \"USING\"", replaced},
        {"select (select xmltype(join.c) from " + view + " join) x from ap_invoices_all \"JOIN\"", replaced},
        {"select (select xmltype(sample.c) from " + view + " sample) x from ap_invoices_all \"SAMPLE\"", replaced},
        {"select (select xmltype(seed.c) from " + view + " seed) x from ap_invoices_all \"SEED\"", replaced},
        // the database's scopes, never wider: the ON after a comma join sees its join's operands, PIVOT XML's and
        // MODEL REFERENCE's subqueries see nothing of their block; a longer name is the database's member
        // wherever an alias of its first part is seen
        {"select 1 from all_users sys, dual d join dual e on sys.dbms_workload_repository.create_snapshot > 0",
         snapshot},
        {"select 1 from t dbms_workload_repository, dual d join dual e on dbms_workload_repository.create_snapshot > 0",
         snapshot},
        {"select 1 from all_users sys pivot xml (count(*) for username in (select "
         "sys.dbms_workload_repository.create_snapshot from dual))",
         snapshot},
        {"select 1 from t dbms_workload_repository pivot xml (count(*) for k in (select "
         "dbms_workload_repository.create_snapshot from dual))",
         snapshot},
        {"select 1 from all_users sys model reference r on (select sys.dbms_workload_repository.create_snapshot c from "
         "dual) dimension by (c) measures (c m) main mm dimension by (user_id) measures (username) rules ()",
         snapshot},
        {"select sys.dbms_workload_repository.create_snapshot from all_users sys", snapshot},
        {"select (select 1 from ap_invoices_all t, dual d join dual e on xmltype(t.c) is not null) from " + view + " t",
         replaced},
        // a subquery passes its table's bare column on: a WITH query, an inline view, an item with an alias
        {"with m as (select id, payload, created from xx_integration_msgs where status = 'ERROR') select m.id, "
         "to_char(m.created, 'YYYY-MM-DD HH24:MI') at_time, x.code from m, xmltable('/Fault' passing "
         "xmltype(m.payload) columns code varchar2(30) path 'code') x",
         ""},
        {"select v.id || ': ' || extractvalue(xmltype(v.payload), '/Fault/code') msg from (select id, payload from "
         "xx_integration_msgs where rownum <= 50) v",
         ""},
        {"select v.doc_id || ': ' || extractvalue(xmltype(v.doc), '/r/a') from (select d.doc_id, d.payload doc from "
         "xx_docs d) v",
         ""},
        // XQuery's parses of text, over a variable it binds or a text the statement builds
        {"select xmlquery('let $x := concat(\"<!DOC\", \"TYPE r SYSTEM ''http://x/''><r/>\") return parse-xml($x)' "
         "returning content) from dual",
         parse_xml},
        {"select xmlquery('declare variable $x := concat(\"<!DOC\", \"TYPE r SYSTEM ''http://x/''><r/>\"); "
         "parse-xml($x)' returning content) from dual",
         parse_xml},
        {"select xmlquery('parse-xml(/a)' passing xmltype('<a><![CDATA[<!DOC]]><![CDATA[TYPE r SYSTEM \"http://x/\">"
         "<r/>]]></a>') returning content) from dual",
         parse_xml},
        {"select xmlquery('parse-xml($d)' passing json_value('{\"d\":\"<!DOC\\u0054YPE r SYSTEM \\\"http://x/\\\">"
         "<r/>\"}', '$.d') as \"d\" returning content) from dual",
         parse_xml},
        {"select xmlquery('parse-xml($d)' passing xmlquery('concat(\"<!DOC\", \"TYPE r SYSTEM ''http://x/''><r/>\")' "
         "returning content) as \"d\" returning content) from dual",
         parse_xml},
        {"select 1 from dual where xmlexists('parse-xml($d)' passing xmlquery('concat(\"<!DOC\", \"TYPE r SYSTEM "
         "''http://x/''><r/>\")' returning content) as \"d\")",
         names("XMLEXISTS")},
        {"select x.r from xmltable('/a' passing xmltype('<a><![CDATA[<!DOC]]><![CDATA[TYPE r SYSTEM \"http://x/\">"
         "<r/>]]></a>') columns r xmltype path 'parse-xml(text())') x",
         names("XMLTABLE")},
        // reads refused without a reason: the cursor display of a cursor view's id, the repository's lists of
        // incidents and problems, a table's DDL; a sequence's NEXTVAL says so whatever the sequence is called
        {"select * from v$sql s, table(dbms_xplan.display_cursor(s.sql_id, s.child_number, 'TYPICAL')) where "
         "s.sql_text like 'select%'",
         ""},
        {"select * from v$session s, table(dbms_xplan.display_cursor(s.prev_sql_id, s.prev_child_number))", ""},
        {"select * from v$diag_incident", ""},
        {"select problem_id, problem_key from v$diag_problem", ""},
        {"select dbms_metadata.get_ddl('TABLE', 'XX_ORDERS') from dual", ""},
        {"select dbms_metadata.get_ddl(object_type => 'VIEW', name => 'XX_ORDERS_V', schema => 'FUSION') from dual",
         ""},
        {"select ord_seq.nextval from dual", only_select_refusal(mcp::text::kNextval)},
    };
}

}  // namespace qv::test
