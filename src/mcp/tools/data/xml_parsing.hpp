// mcp/tools/data/xml_parsing.hpp — the gate's XML rule. A parser can fetch what a document type declaration
// names, and a stylesheet or query can load other documents; so a statement that names an XML parser or
// reader (`kXmlParsers`) may hand it no declaration and nothing that loads a document, and one that parses
// text (`kXmlTextParsers`) may not build that text itself: no join, character codes, substitution, raw or hex
// conversion, escape or hex string, and no XML read back as text that another parse could take. Parsing a
// column, a plain literal or a bind stays allowed.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "query/sql_text.hpp"

namespace qv::mcp {

// The refusal (what follows "only SELECT … are allowed; ") for the statement's XML parsing, "" when there
// is nothing to refuse. `tokens` hold no comments; `binds`: the texts the statement's binds will carry.
std::string xml_parsing_refusal(std::string_view sql, std::span<const query::SqlSpan> tokens,
                                std::span<const std::string> binds);

}  // namespace qv::mcp
