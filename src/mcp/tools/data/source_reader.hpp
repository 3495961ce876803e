// mcp/tools/data/source_reader.hpp — the one pass that reads a statement's query blocks and the sources of
// their FROM clauses (statement_sources.hpp): where each block starts, what it sees beyond itself surely and at
// most, what each source is called and whether it is a table or view by name, which subquery gives a computed
// source its columns and which of them its select list passes on bare, and what each token's names see.
// Parenthesised joins are read as their block's sources. Parentheses are followed with a stack of their own,
// never by recursion.
#pragma once
#include <span>
#include <string_view>

#include "mcp/tools/data/statement_sources.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

// `tokens` hold no comments; `partners`: their `query::parenthesis_partners`. Linear in their number.
StatementSources::Reading read_sources(std::string_view sql, std::span<const query::SqlSpan> tokens,
                                       std::span<const std::size_t> partners);

}  // namespace qv::mcp
