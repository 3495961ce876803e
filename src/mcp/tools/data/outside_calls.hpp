// mcp/tools/data/outside_calls.hpp — what in a statement's code reaches outside the query: a database link,
// a name of `kOutsideNames`, an inline external table, a sequence's NEXTVAL, SELECT AI, a call into the
// database's own namespaces whose member is not known to only read, and the displays of DBMS_XPLAN and the
// definition reads of DBMS_METADATA given an argument they could paste or load: a filter, a transform, or
// anything that is more than NULL, a plain text or a bind that carries one (and, where the parameter is a
// number or a cursor's id, a table's column that holds one).
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "mcp/tools/data/statement_reading.hpp"

namespace qv::mcp {

// The refusal (what follows "only SELECT … are allowed; ") for the first of these in the statement; "" when
// there is none. `binds`: the texts the statement's binds will carry.
std::string outside_call(const StatementReading& statement, std::span<const std::string> binds);

}  // namespace qv::mcp
