// mcp/tools/data/argument_rules.hpp — what the allowed members of the database's own packages may be given
// (supplied_names.hpp's `ArgumentRule`): DBMS_XPLAN's displays paste their table name, filter, statement id
// and format into the query they run; DBMS_METADATA's DDL reads load the stylesheet their transform names;
// APEX_DATA_PARSER.PARSE stores what it found when asked to. A bind is judged as the texts the binds carry.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "mcp/tools/data/statement_reading.hpp"
#include "mcp/tools/data/supplied_calls.hpp"

namespace qv::mcp {

class ArgumentRules {
public:
    // `binds`: the texts the statement's binds will carry.
    ArgumentRules(const StatementReading& statement, std::span<const std::string> binds)
        : statement_(statement), binds_(binds) {}

    // The refusal for the allowed member `call`, called with its arguments, when its rule forbids one of them;
    // "" when none does.
    std::string refusal(const SuppliedCall& call) const;

    struct Parameter;

private:
    bool forbidden_argument(std::span<const Parameter> parameters, std::size_t open) const;
    bool harmless_argument(std::size_t kind, std::span<const query::SqlSpan> value) const;
    // Whether every bind text may be given where a parameter accepts `kind`: judged once per kind.
    bool binds_harmless(std::size_t kind) const;

    const StatementReading& statement_;
    std::span<const std::string> binds_;
    mutable std::vector<signed char> binds_harmless_;  // per kind: -1 not judged yet, else 0 or 1
};

}  // namespace qv::mcp
