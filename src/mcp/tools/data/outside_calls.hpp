// mcp/tools/data/outside_calls.hpp — what in a statement's code reaches outside the query: a database link,
// a name of `kOutsideNames`, an inline external table, a sequence's NEXTVAL, SELECT AI, a call into the
// database's own namespaces whose member is not known to only read, and the displays of DBMS_XPLAN given a
// filter or any argument that is more than NULL or a plain text.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "query/sql_text.hpp"

namespace qv::mcp {

// The refusal (what follows "only SELECT … are allowed; ") for the first of these among the statement's
// tokens, which hold no comments; "" when there is none.
std::string outside_call(std::string_view sql, std::span<const query::SqlSpan> tokens);

}  // namespace qv::mcp
