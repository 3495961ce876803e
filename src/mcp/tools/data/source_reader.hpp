// mcp/tools/data/source_reader.hpp — the one pass that reads a statement's query blocks and the sources of
// their FROM clauses (statement_sources.hpp): where each block starts, what it sees beyond itself, what each
// source is called and whether it is a table or view by name, and which block and sources each token's
// names belong to. Parentheses are followed with a stack of their own, never by recursion.
#pragma once
#include <span>
#include <string_view>

#include "mcp/tools/data/statement_sources.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

// `tokens` hold no comments. Linear in their number.
StatementSources::Reading read_sources(std::string_view sql, std::span<const query::SqlSpan> tokens);

}  // namespace qv::mcp
