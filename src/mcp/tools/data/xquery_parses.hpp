// mcp/tools/data/xquery_parses.hpp — XQuery's (and XSLT's) parses of text, parse-xml and parse-xml-fragment,
// and its lookup of a function by a name it computes, function-lookup, in the texts a statement hands the
// database. What such a parse takes cannot be followed by reading the query: the context item is rebound at
// every predicate, step, "!" and "=>", and a reference ("parse-xml#1") or a lookup calls it by another name.
// No everyday read needs them, so a text that names one anywhere, in a comment too, is refused.
#pragma once
#include <string_view>

namespace qv::mcp {

// The first of parse-xml, parse-xml-fragment and function-lookup that `text` names as a name of its own
// (with any prefix, "fn:" or "Q{…}", or none; in any letter case; "parse-xml-result" is another name), ""
// when it names none.
std::string_view named_text_parse(std::string_view text);

}  // namespace qv::mcp
