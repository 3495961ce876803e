// mcp/tools/data/xml_programs.hpp — the XML programs a statement hands the database: the stylesheets of
// XMLTRANSFORM and of XMLType's TRANSFORM member (and their parameters), the queries of XMLQUERY, XMLEXISTS
// and XMLTABLE and the paths of XMLTABLE's columns. A program is XML the database acts on: it can load other
// documents, write markup of its own and parse text, so the gate takes one only as the XML rule takes a
// document: a column of a table, a text the statement shows as it is (a literal or a bind), or a parse of
// one (XMLTYPE(…), which the XML rule judges). A program built in the statement (SQL/XML's XMLELEMENT, a
// join, any other expression) is refused. What the texts themselves load or write is judged with every
// literal's (xml_parsing.cpp); their parses of text are judged here.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "query/sql_text.hpp"

namespace qv::mcp {

// Whether the name chain that starts at `tokens[k]` is a column of a table the statement reads; `end`
// becomes the index after the chain.
using ColumnTest = std::function<bool(std::size_t k, std::size_t& end)>;

// Whether `tokens[k]` is XMLType's TRANSFORM member called on a value: ".", TRANSFORM and "(".
bool is_transform_member(std::string_view sql, std::span<const query::SqlSpan> tokens, std::size_t k);

// The refusal for the first program the statement builds, "" when it builds none; `tokens` hold no comments.
std::string built_program_refusal(std::string_view sql, std::span<const query::SqlSpan> tokens,
                                  const ColumnTest& is_column);

// How a program's text makes text it then parses (XQuery's and XSLT's parse-xml and parse-xml-fragment over
// anything but a path: a call that joins or converts text, a string, a character reference), "" when it
// makes none. `parses` becomes true when the text parses text at all.
std::string parsed_text_assembly(std::string_view text, bool& parses);

}  // namespace qv::mcp
