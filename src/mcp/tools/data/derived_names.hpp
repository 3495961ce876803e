// mcp/tools/data/derived_names.hpp — the names by which a statement reads what it computes itself rather
// than what a table holds: its WITH queries and their column lists, the aliases of its inline views and
// table functions, the aliases in its select lists, the columns of XMLTABLE and JSON_TABLE, and
// COLUMN_VALUE. A column read through one of them may hold any text the statement built; the XML rule
// trusts only the columns of tables and views. The reading errs on the side of naming too much.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "query/sql_text.hpp"

namespace qv::mcp {

// The names (as the database compares them) that stand for what the statement computes; `tokens` hold no
// comments. One pass over the tokens.
std::unordered_set<std::string> derived_names(std::string_view sql, std::span<const query::SqlSpan> tokens);

}  // namespace qv::mcp
