// mcp/tools/data/supplied_calls.hpp — how the gate reads a reference into the database's own namespaces
// (supplied_names.hpp): a name with its schema and package ("sys.dbms_lob.substr", "\"UTL_RAW\".length"),
// called with arguments or without, and whether its member is one a query may call.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mcp/tools/data/supplied_names.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

struct SuppliedCall {
    std::string name;                         // "PACKAGE.MEMBER", or "SCHEMA.NAME" for what a schema owns itself
    const ReadOnlyMember* allowed = nullptr;  // the entry that lets it run; nullptr when none does
    std::string outside;                      // its first part that is one of `kOutsideNames`; "" when none
    std::size_t open = 0;                     // the index of its "(", or of the token after it when not called
};

// The reference whose first name is `tokens[k]`, as a call into a supplied namespace; nothing when it is
// none: one name alone (judged by `kOutsideNames`), a table or view a supplied schema owns (two names, no
// "("), or a name of the application. `end` becomes the index of the token after the reference's names.
std::optional<SuppliedCall> supplied_call(std::string_view sql, std::span<const query::SqlSpan> tokens, std::size_t k,
                                          std::size_t& end);

}  // namespace qv::mcp
