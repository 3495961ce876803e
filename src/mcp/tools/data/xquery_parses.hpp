// mcp/tools/data/xquery_parses.hpp — XQuery's (and XSLT's) parses of text, parse-xml and parse-xml-fragment,
// in the programs a statement hands the database. A parse takes a path and nothing else, and only from what
// its query is handed from outside: the context item, or an external variable, passed a table's column or a
// bind (or a parse of one, which the XML rule judges). A variable the query binds itself (let, for, declare,
// …), a literal document (whose text joins its CDATA sections), another query's result or JSON_VALUE's is
// text the statement builds. A parse anywhere but in the query of XMLQUERY, XMLEXISTS or XMLTABLE cannot be
// tied to what it is handed, and counts as one over built text.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "mcp/tools/data/statement_reading.hpp"
#include "mcp/tools/data/xml_programs.hpp"

namespace qv::mcp {

// How a program's text makes text it then parses (a parse over anything but a path: a call that joins or
// converts text, a string, a character reference), "" when it makes none. `parses` becomes true when the
// text parses text at all.
std::string parsed_text_assembly(std::string_view text, bool& parses);

// Whether the text holds a parse of text.
bool holds_text_parse(std::string_view text);

// The refusal for the first parse of text, in a query of XMLQUERY, XMLEXISTS or XMLTABLE, that takes what its
// query is not handed as a table's column or a bind, or that stands in any other text (a stylesheet, a
// column's PATH, a document: named by `parser`, the statement's first XML parser or reader); "" when none
// does. A bind given as a query is judged with every bind value.
std::string parsed_input_refusal(const StatementReading& statement, std::span<const std::string> binds,
                                 const ColumnTest& is_column, std::string_view parser);

}  // namespace qv::mcp
