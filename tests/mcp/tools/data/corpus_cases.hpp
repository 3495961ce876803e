// The shapes of the read-only gate's cases: an attempt with the refusal it must get, a query with the one
// line the gate passes on, and a row of a table that holds both.
#pragma once
#include <string>
#include <string_view>

#include "mcp/tools/data/select_check.hpp"

namespace qv::test {

struct BypassAttempt {
    std::string sql;
    std::string result;  // the refusal
};

struct AcceptedQuery {
    std::string sql;
    std::string sent;  // the statement as the gate passes it on
};

// A row of a table that holds both: an attempt with its refusal, or a query passed on as it stands ("").
struct GateCase {
    std::string sql;
    std::string refusal;
};

inline std::string only_select_refusal(std::string_view what) {
    return std::string(mcp::text::kOnlySelect) + std::string(what);
}

}  // namespace qv::test
