// mcp/tools/data/xml_parsing.hpp — the gate's XML rule. A parser can fetch what a document type declaration
// names, and a stylesheet or query can load other documents; so a statement that names an XML parser or
// reader (`kXmlParsers`) may hand it no declaration and nothing that loads a document. A text parser
// (`kXmlTextParsers`) over a column of a table or view passes beside any text function; over a literal or a
// bind, when no text of the statement hides characters (escapes, character references, hex strings); over
// anything else (a call, an expression, a column of what the statement computes), when the statement also
// builds no text: no join, character codes, substitution, formatting, raw or hex conversion, no XML read
// back as text that the parse could take, and no "<!" in a literal.
// The stylesheets and XQuery queries the statement hands the database are judged as documents are
// (xml_programs.hpp); a text of any statement that names XQuery's parses of text is refused
// (xquery_parses.hpp).
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "mcp/tools/data/statement_reading.hpp"

namespace qv::mcp {

// The refusal (what follows "only SELECT … are allowed; ") for the statement's XML parsing, "" when there
// is nothing to refuse. `binds`: the texts the statement's binds will carry.
std::string xml_parsing_refusal(const StatementReading& statement, std::span<const std::string> binds);

}  // namespace qv::mcp
