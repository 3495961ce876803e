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

struct DerivedNames {
    std::unordered_set<std::string> names;  // as the database compares them
    // A table the statement computes stands in a FROM clause (an inline view, a table function, a WITH
    // query): a name without a qualifier may be one of its columns, whatever it is called.
    bool computed_tables = false;
    // The statement computes columns of a table in place (MODEL's cells, UNPIVOT): no column is a table's.
    bool computed_in_place = false;
};

// What in the statement stands for what it computes; `tokens` hold no comments. One pass over the tokens.
DerivedNames derived_names(std::string_view sql, std::span<const query::SqlSpan> tokens);

}  // namespace qv::mcp
