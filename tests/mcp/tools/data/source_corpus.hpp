// What a statement computes is no table's column, and the statement's own names come before the database's:
// XML parsed from text built in a source that is no table or view, whatever that source is called, each with
// its refusal, by family; and everyday reads that name their tables, views and aliases like the database's
// packages, or convert a table's column before parsing it, which must pass as they stand.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "corpus_cases.hpp"

namespace qv::test {

// A text that becomes "<!DOCTYPE r SYSTEM "http://x/"><r/>" once the X is taken out.
inline const std::string kReplacedDoctype = "replace('<!DOCXTYPE r SYSTEM \"http://x/\"><r/>', 'X')";

inline std::vector<BypassAttempt> computed_column_attempts() {
    const std::string& doc = kReplacedDoctype;
    const auto built = [](std::string_view parser, std::string_view how) {
        return only_select_refusal(mcp::text::parses_built_text(parser, how));
    };
    const auto unlisted = [](std::string_view name) {
        return only_select_refusal(mcp::text::not_read_only_member(name));
    };
    const std::string replaced = built("XMLTYPE", "REPLACE");
    return {
        // a computed source called by one of the gate's keywords, quoted or not
        {"select xmltype(path.c) from (select " + doc + " c from dual) path", replaced},
        {"select xmltype(\"LEFT\".c) from (select " + doc + " c from dual) \"LEFT\"", replaced},
        {"select xmltype(left.c) from (select " + doc + " c from dual) left", replaced},
        {"with columns as (select " + doc + " c from dual) select xmltype(columns.c) from columns", replaced},
        {"with q as (select " + doc + " c from dual) select xmltype(passing.c) from q passing", replaced},
        {"select xmltype(path.c) from dual, lateral (select " + doc + " c from dual) path", replaced},
        {"select xmltype(\"PATH\".c) from dual cross apply (select " + doc + " c from dual) \"PATH\"", replaced},
        {"select xmltype(passing.c) from json_table('{\"c\":\"<!DOC\\u0054YPE r SYSTEM \\\"http://x/\\\"><r/>\"}', '$' "
         "columns (c varchar2(99) path '$.c')) passing",
         built("XMLTYPE", "`\\u`")},
        {"select xmltype(columns.s) from xmltable('codepoints-to-string((60,33,68,79,67,84,89,80,69))' "
         "columns s varchar2(99) path '.') columns",
         built("XMLTYPE", "XMLTABLE")},
        // columns made in place: PIVOT's IN aliases (with or without AS) and its <in>_<agg> names,
        // MATCH_RECOGNIZE's and MODEL's measures, a select list's name in ORDER BY, a set operation's column
        {"select xmltype(d) from t pivot (max(" + doc + ") for k in (1 as d))", replaced},
        {"select xmltype(p.d) from t pivot (max(" + doc + ") for k in (1 d)) p", replaced},
        {"select xmltype(d_x) from t pivot (max(" + doc + ") x for k in (1 as d))", replaced},
        {"select xmltype(m) from t match_recognize (order by id measures " + doc +
             " as m one row per match pattern (a) define a as 1 = 1)",
         replaced},
        {"select xmltype(c) from t model dimension by (id) measures (" + doc + " c) rules update ()", replaced},
        {"select " + doc + " c from t order by xmltype(c)", replaced},
        {"select c from t union all select " + doc + " from dual order by xmltype(c)", replaced},
        // the DOCTYPE spelled with CHR, JSON escapes or XQuery's codepoints-to-string inside such a source
        {"select xmltype(path.c) from (select chr(60) || chr(33) || 'DOC' || chr(84) || 'YPE r SYSTEM \"http://x/\">"
         "<r/>' c from dual) path",
         built("XMLTYPE", "CHR")},
        {"with q as (select json_value('{\"d\":\"<!DOC\\u0054YPE r SYSTEM \\\"http://x/\\\"><r/>\"}', '$.d') s "
         "from dual) select xmltype(columns.s) from q columns",
         built("XMLTYPE", "`\\u`")},
        {"select xmltype(passing.s) from dual, lateral (select xmlcast(xmlquery("
         "'codepoints-to-string((60,33,68,79,67,84,89,80,69))' returning content) as varchar2(99)) s from dual) "
         "passing",
         built("XMLTYPE", "XMLCAST")},
        // scopes: a correlated name sees the enclosing block's computed source, a WITH query hides the table
        // of its name, an alias hides its table's name, a table function's rows are computed
        {"select (select xmltype(v.c) from t) from (select " + doc + " c from dual) v", replaced},
        {"select (select xmltype(c) from t) from (select " + doc + " c from dual)", replaced},
        {"with t as (select " + doc + " c from dual) select xmltype(t.c) from t", replaced},
        {"select xmltype(t.c) from t x, (select " + doc + " c from dual) t", replaced},
        {"select xmltype(column_value) from t, table(sys.odcivarchar2list(" + doc + "))", replaced},
        // a conversion of what the statement computes is no column's text
        {"select xmltype(utl_raw.cast_to_varchar2(dbms_lob.substr(v.b, 2000, 1))) from (select "
         "utl_raw.cast_to_raw(" +
             doc + ") b from dual) v",
         built("XMLTYPE", "UTL_RAW")},
        // a package of the database's name in another schema is the application's: it may build the text
        {"select xmltype(app.dbms_lob.substr(t.c, 2000, 1)) from t where t.a = '<!'", built("XMLTYPE", "`<!`")},
        // a package's name is an alias only where the alias is seen, and only as a column, never called
        {"select htp.print('x') from ap_invoices_all htp", unlisted("HTP.PRINT")},
        {"select dbms_workload_repository.create_snapshot from dual where exists (select 1 from t "
         "dbms_workload_repository)",
         unlisted("DBMS_WORKLOAD_REPOSITORY.CREATE_SNAPSHOT")},
        {"select * from ap_invoices_all htp, (select htp.invoice_id from dual)", unlisted("HTP.INVOICE_ID")},
        {"select htp.invoice_id from htp h", unlisted("HTP.INVOICE_ID")},
        {"select 1 from t dbms_workload_repository union (select dbms_workload_repository.create_snapshot from dual)",
         unlisted("DBMS_WORKLOAD_REPOSITORY.CREATE_SNAPSHOT")},
        {"select apex_string.join(apex_string.split('a,b', ','), ';') from dual", unlisted("APEX_STRING.JOIN")},
        {"select ord_seq.nextval from ord_headers ord_seq", only_select_refusal(mcp::text::kNextval)},
    };
}

// Reads that pass as they stand: the statement's own names that look like the database's packages, APEX's
// splitters, a converted column, and everyday Fusion queries whose XML is read from a table's column.
inline std::vector<std::string> own_name_reads() {
    return {
        // tables, views and aliases named like the database's packages, and a sequence's CURRVAL
        "select htp.invoice_id from ap_invoices_all htp",
        "select ord_h.order_number from doo_headers_all ord_h",
        "select ord_headers.order_id from ord_headers",
        "select utl_log.msg from utl_log",
        "select sys.dba_objects.object_name from sys.dba_objects",
        "select ord_seq.currval from dual",
        "select (select max(htp.amount) from dual) total from ap_invoices_all htp",
        "select 1 from ap_invoices_all htp where exists (select 1 from ap_invoice_lines_all l where l.invoice_id = "
        "htp.invoice_id)",
        // APEX's splitters, and an uploaded file's XML read through conversions of its column
        "select column_value from table(apex_string.split('a,b', ','))",
        "select s.column_value from table(apex_240100.apex_string.split_numbers('1,2', ',')) s",
        "select xmltype(utl_raw.cast_to_varchar2(dbms_lob.substr(f.blob_content, 2000, 1))) from "
        "apex_application_temp_files f where f.name = :name",
        "select x.a || '!' from apex_application_temp_files f, xmltable('/r' passing "
        "xmltype(utl_raw.cast_to_varchar2(dbms_lob.substr(f.blob_content, 2000, 1))) columns a varchar2(9) path "
        "'a') x",
        "select xmltype(to_clob(t.c)) from t where t.a = '<!'",
        // everyday Fusion: joins of AP, PO, GL and HZ tables with aliases, subqueries, WITH
        "select ai.invoice_num, ai.invoice_amount, pv.vendor_name, aps.amount_remaining from ap_invoices_all ai join "
        "poz_suppliers_v pv on pv.vendor_id = ai.vendor_id left outer join ap_payment_schedules_all aps on "
        "aps.invoice_id = ai.invoice_id where ai.org_id = :org",
        "select pha.segment1, pla.line_num, plla.quantity from po_headers_all pha, po_lines_all pla, "
        "po_line_locations_all plla where pla.po_header_id = pha.po_header_id and plla.po_line_id = pla.po_line_id",
        "select gjh.name, gjl.accounted_dr, gcc.segment1 || '.' || gcc.segment2 account from gl_je_headers gjh join "
        "gl_je_lines gjl using (je_header_id) join gl_code_combinations gcc on gcc.code_combination_id = "
        "gjl.code_combination_id",
        "select hp.party_name, hca.account_number from hz_parties hp, hz_cust_accounts hca where hca.party_id = "
        "hp.party_id and exists (select 1 from hz_party_sites hps where hps.party_id = hp.party_id)",
        "with inv as (select invoice_id, invoice_amount from ap_invoices_all where creation_date > sysdate - 30) "
        "select count(*), sum(inv.invoice_amount) from inv",
        "select v.vendor_name, t.total from poz_suppliers_v v, (select vendor_id, sum(invoice_amount) total from "
        "ap_invoices_all group by vendor_id) t where t.vendor_id = v.vendor_id order by t.total desc",
        // XML parsed from a table's column beside text functions, the table named in every way a FROM clause
        // allows, its alias one of the gate's keywords
        "select x.a || '-' || x.b from xla_ae_headers path, xmltable('/r' passing xmltype(path.payload) columns a "
        "varchar2(9) path 'a', b varchar2(9) path 'b') x",
        "select extractvalue(xmltype(\"LEFT\".payload), '/r') || '!' from xx_messages \"LEFT\" left join "
        "xx_message_types ty on ty.id = \"LEFT\".type_id",
        "select extractvalue(xmltype(m.payload), '/r') || '!' from xx_messages partition (p1) m",
        "select extractvalue(xmltype(m.payload), '/r') || '!' from only (xx_messages) m",
        "select extractvalue(xmltype(m.payload), '/r') || '!' from fusion.xx_messages sample block (10) seed (1) m",
        "select extractvalue(xmltype(m.payload), '/r') || '!' from xx_messages as of timestamp systimestamp - "
        "interval '1' hour m",
        "select extractvalue(xmltype(fusion.xx_messages.payload), '/r') || '!' from fusion.xx_messages",
        "select extractvalue(xmltype(payload), '/r') || '!' from xx_messages, xx_message_types where type_id = id",
        "select (select extractvalue(xmltype(m.payload), '/r') from dual) || '!' from xx_messages m",
        "with t as (select 1 id from dual) select extractvalue(xmltype(hr.t.payload), '/r') || '!' from hr.t, t",
        "select extractvalue(xmltype(m.payload), '/r') || '!' from xx_messages m order by m.id",
    };
}

}  // namespace qv::test
