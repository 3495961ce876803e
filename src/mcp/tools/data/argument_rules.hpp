// mcp/tools/data/argument_rules.hpp — what the allowed members of the database's own packages may be given
// (supplied_names.hpp's `ArgumentRule`): DBMS_XPLAN's displays paste their table name, filter, statement id
// and format into the query they run; DBMS_METADATA's DDL reads load the stylesheet their transform names;
// APEX_DATA_PARSER.PARSE stores what it found when asked to. A bind is judged as the texts the binds carry.
#pragma once
#include <span>
#include <string>

#include "mcp/tools/data/statement_reading.hpp"
#include "mcp/tools/data/supplied_calls.hpp"

namespace qv::mcp {

// The refusal for the allowed member `call`, called with its arguments, when its rule forbids one of them;
// "" when none does.
std::string argument_refusal(const StatementReading& statement, std::span<const std::string> binds,
                             const SuppliedCall& call);

}  // namespace qv::mcp
