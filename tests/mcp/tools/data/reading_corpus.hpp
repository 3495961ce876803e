// Safety never rests on one reading of the statement: a qualifier is a table's only where every place its name
// stands as a word of its own is one the source reader took for a source's name or alias or a WITH query's
// name, so a FROM item it misreads hides no alias; and a name outside ASCII, whose folding by the database is
// not certain, matches no other name. One table by family: attempts with their refusals, and beside each the
// reads a person writes there, which pass as they stand ("").
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "corpus_cases.hpp"

namespace qv::test {

inline std::vector<GateCase> reading_cases() {
    const auto built = [](std::string_view parser, std::string_view how) {
        return only_select_refusal(mcp::text::parses_built_text(parser, how));
    };
    // A text that becomes "<!DOCTYPE r SYSTEM "http://x/"><r/>" once the X is taken out, an inline view of it,
    // and a parse of its column under `alias` inside a join group that begins with it, below an outer table
    // called `alias` too.
    const std::string doc = "replace('<!DOCXTYPE r SYSTEM \"http://x/\"><r/>', 'X')";
    const std::string view = "(select " + doc + " c from dual)";
    const auto hidden = [&](std::string_view alias, std::string_view parse) {
        const std::string a(alias);
        return "select (select " + std::string(parse) + " from (" + view + " " + a +
               " cross join (select 1 d from dual))) x from ap_invoices_all " + a;
    };
    const std::string replaced = built("XMLTYPE", "REPLACE");
    return {
        // a join group that begins with an inline view, read as one inline view: its aliases are places the
        // reader never recorded, whatever the alias is called and however the column is parsed
        {hidden("main", "xmltype(main.c)"), replaced},
        {hidden("year", "xmltype(year.c)"), replaced},
        {hidden("left", "xmltype(left.c)"), replaced},
        {hidden("natural", "xmltype(natural.c)"), replaced},
        {hidden("main", "xmltype(dbms_lob.substr(main.c, 2000, 1))"), replaced},
        {hidden("main", "extractvalue(xmltype(main.c), '/r')"), replaced},
        {"select 1 from ap_invoices_all main where exists (select xmltype(main.c) from (" + view +
             " main cross join (select 1 d from dual)))",
         replaced},
        {"select (select xmltype(main.c) from ((select 1 d from dual) cross join " + view +
             " main)) x from ap_invoices_all main",
         replaced},
        {"select (select xmltransform(xmltype('<r/>'), main.c) from ((select xmlelement(\"xsl:stylesheet\", "
         "xmlelement(\"xsl:import\", xmlattributes('http://x/s.xsl' as \"href\"))) c from dual) main cross join "
         "(select 1 d from dual))) x from ap_invoices_all main",
         only_select_refusal(
             mcp::text::built_program("XMLTRANSFORM", "stylesheet", "a column the statement computes"))},
        // what a person writes there: a join group that begins with an inline view over tables, a parenthesised
        // join over two tables beside text functions
        {"select extractvalue(xmltype(m.payload), '/r/a') a from ((select id from xx_msg_headers) h join "
         "xx_integration_msgs m on m.header_id = h.id)",
         ""},
        {"select h.id || ': ' || extractvalue(xmltype(m.payload), '/r/a') a from (xx_msg_headers h left join "
         "xx_integration_msgs m on m.header_id = h.id) where h.status = 'ERROR'",
         ""},

        // names outside ASCII: the database only upper-cases them ("ｔ" is "Ｔ", not "T"), so the gate matches
        // them with no other name, and a qualifier through one is unknown
        {"select (select xmltype(\"Ｔ\".c) from " + view + " ｔ) x from ap_invoices_all \"Ｔ\"", replaced},
        {"select (select xmltype(ß.c) from " + view + " \"ß\") x from ap_invoices_all ss", replaced},
        {"select (select xmltype(ﬁ.c) from " + view + " \"ﬁ\") x from ap_invoices_all fi", replaced},
        {"select dbms_debug.initialize from dual ｄｂｍｓ_ｄｅｂｕｇ",
         only_select_refusal(mcp::text::not_read_only_member("DBMS_DEBUG.INITIALIZE"))},
        // a quoted package's name outside ASCII is judged in its widest folding too
        {"select \"ＤＢＭＳ_ＤＥＢＵＧ\".initialize from dual",
         only_select_refusal(mcp::text::not_read_only_member("DBMS_DEBUG.INITIALIZE"))},
        {"select \"ｕｔｌ_ｈｔｔｐ\".request('http://x/') from dual",
         only_select_refusal("UTL_HTTP" + std::string(mcp::text::kActsOutside))},
        // what a person writes there: text outside ASCII in literals and in the names a select list gives
        {"select i.invoice_num \"Numéro\", extractvalue(xmltype(i.payload), '/r/montant') || ' €' \"Montant dû\" "
         "from xx_docs i where i.status = 'Échec'",
         ""},
    };
}

}  // namespace qv::test
