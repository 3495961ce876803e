// mcp/tools/data/xml_programs.hpp — the XML programs a statement hands the database: the stylesheets of
// XMLTRANSFORM and of XMLType's TRANSFORM member (and their parameters), the queries of XMLQUERY, XMLEXISTS
// and XMLTABLE and the paths of XMLTABLE's columns. A program is XML the database acts on: it can load other
// documents, write markup of its own and parse text, so the gate takes one only as the XML rule takes a
// document: a column of a table, a text the statement shows as it is (a literal or a bind), or a parse of
// one (XMLTYPE(…), which the XML rule judges). A program built in the statement (SQL/XML's XMLELEMENT, a
// join, any other expression) is refused. What the texts themselves load or write is judged with every
// literal's (xml_parsing.cpp); their parses of text in xquery_parses.hpp.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "mcp/tools/data/call_arguments.hpp"
#include "mcp/tools/data/statement_reading.hpp"

namespace qv::mcp {

// Whether the name chain that starts at `tokens[k]` is a column of a table the statement reads; `end`
// becomes the index after the chain.
using ColumnTest = std::function<bool(std::size_t k, std::size_t& end)>;

// The first token of the query of XMLQUERY, XMLEXISTS or XMLTABLE whose argument list `list` reads from its
// start, after XMLTABLE's XMLNAMESPACES(…); `list` then stands after the query (at PASSING, RETURNING, COLUMNS
// or the list's end).
std::size_t to_query_end(ArgumentList& list);

// Whether `tokens[k]` is XMLType's TRANSFORM member called on a value: ".", TRANSFORM and "(".
bool is_transform_member(std::string_view sql, std::span<const query::SqlSpan> tokens, std::size_t k);

// The refusal for the first program the statement builds, "" when it builds none.
std::string built_program_refusal(const StatementReading& statement, const ColumnTest& is_column);

// Whether `tokens[begin, end)` is one parse of a text and nothing else: XMLTYPE(…), XMLTYPE.CREATEXML(…) or
// XMLPARSE(…), with or without a schema (the XML rule judges what it parses): the index of its "(", `end`
// when it is none.
std::size_t parse_open(std::string_view sql, std::span<const query::SqlSpan> tokens,
                       std::span<const std::size_t> partners, std::size_t begin, std::size_t end);

// What built a program or a text the statement hands the database, for a refusal: the first name in it, "||"
// when it joins literals alone, "a literal", or "an expression".
std::string how_built(std::string_view sql, std::span<const query::SqlSpan> argument);

}  // namespace qv::mcp
