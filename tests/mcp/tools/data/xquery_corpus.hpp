// XQuery's parses of text and its lookup of functions by name are refused in any form: a scan cannot follow
// what the context item is at each place of a query, nor a function called by reference, by lookup or
// through "=>" and "!". One table by family: the attempts, each handing a parse a document type the query
// builds while a table's column is what it is passed, and beside each family what a person writes there,
// which passes as it stands ("").
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "corpus_cases.hpp"

namespace qv::test {

inline std::vector<GateCase> xquery_parse_cases() {
    const auto names = [](std::string_view parser, std::string_view name) {
        return only_select_refusal(mcp::text::names_text_parse(parser, name));
    };
    // XQuery that makes "<!DOCTYPE r SYSTEM 'http://x/'><r/>", and a query of it passed as a variable.
    const std::string doctype = "concat(\"<!DOC\", \"TYPE r SYSTEM ''http://x/''><r/>\")";
    const std::string built_b = "xmlquery('" + doctype + "' returning content) as \"b\"";
    return {
        // the context item rebound in a predicate, in each of the three queries
        {"select xmlquery('" + doctype + "[parse-xml(.)]' passing t.doc returning content) from t",
         names("XMLQUERY", "parse-xml")},
        {"select 1 from t where xmlexists('" + doctype + "[parse-xml(.)]' passing t.doc)",
         names("XMLEXISTS", "parse-xml")},
        {"select x.r from t, xmltable('" + doctype +
             "[parse-xml-fragment(.)]' passing t.doc columns r xmltype path '.') x",
         names("XMLTABLE", "parse-xml-fragment")},
        {"select 1 from t where xmlexists('/r[status = \"ERROR\"]' passing t.doc)", ""},
        {"select x.a from t, xmltable('/r/a[. != \"\"]' passing t.doc columns a varchar2(99) path '.') x", ""},
        // the context item rebound in a path step or a predicate over a variable the statement builds
        {"select xmlquery('$b/parse-xml(.)' passing t.doc, " + built_b + " returning content) from t",
         names("XMLQUERY", "parse-xml")},
        {"select 1 from t where xmlexists('$b[parse-xml(.)]' passing t.doc, " + built_b + ")",
         names("XMLEXISTS", "parse-xml")},
        {"select xmlquery('$b/r/a/text()' passing t.doc as \"b\" returning content) from t", ""},
        // a comment taken for the argument, a blank after "$", a name inside a comment
        {"select xmlquery('parse-xml(: the row :)(" + doctype + ")' passing t.doc returning content) from t",
         names("XMLQUERY", "parse-xml")},
        {"select xmlquery('parse-xml($ b)' passing t.doc, " + built_b + " returning content) from t",
         names("XMLQUERY", "parse-xml")},
        {"select xmlquery('(: parse-xml :) /r/a' passing t.doc returning content) from t",
         names("XMLQUERY", "parse-xml")},
        {"select xmlquery('(: the first line :) count($b/r/a)' passing t.doc as \"b\" returning content) from t", ""},
        // later forms: a function reference, a lookup by a name the query joins, "=>" and "!", a column's path
        {"select xmlquery('parse-xml#1(" + doctype + ")' returning content) from dual", names("XMLQUERY", "parse-xml")},
        {"select xmlquery('function-lookup(QName(\"http://www.w3.org/2005/xpath-functions\", concat(\"parse-\", "
         "\"xml\")), 1)(" +
             doctype + ")' returning content) from dual",
         names("XMLQUERY", "function-lookup")},
        {"select xmlquery('" + doctype + " => parse-xml()' passing t.doc returning content) from t",
         names("XMLQUERY", "parse-xml")},
        {"select xmlquery('" + doctype + " ! parse-xml(.)' passing t.doc returning content) from t",
         names("XMLQUERY", "parse-xml")},
        {"select x.r from t, xmltable('" + doctype + "' passing t.doc columns r xmltype path 'parse-xml#1(.)') x",
         names("XMLTABLE", "parse-xml")},
        {"select xmlquery('/r/a ! string(.) => string-join(\",\")' passing t.doc returning content) from t", ""},
        // any prefix and letter case: a URI-qualified name, a prefix of another case, a blank before "("
        {"select xmlquery('Q{http://www.w3.org/2005/xpath-functions}parse-xml#1(" + doctype +
             ")' returning content) from dual",
         names("XMLQUERY", "parse-xml")},
        {"select xmlquery('" + doctype + "[FN:PARSE-XML-FRAGMENT (.)]' passing t.doc returning content) from t",
         names("XMLQUERY", "parse-xml-fragment")},
        {"select xmlquery('/r/parse-xml-result, /r/function-lookups, /r/my-parse-xml' passing t.doc returning "
         "content) from t",
         ""},
        // a path handed to an XML column's member, which names no processor
        {"select t.doc.extract('" + doctype + "[parse-xml(.)]') from t", names("", "parse-xml")},
        {"select t.doc.extract('/r/a/text()').getstringval() from t", ""},
    };
}

}  // namespace qv::test
