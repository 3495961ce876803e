// mcp/tools/data/name_chain.hpp — a name as the gate reads it in a statement's tokens: the names joined by
// "." from one token on ("sys . dbms_lob . substr", "t.c"), white space and comments between them allowed.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "query/sql_text.hpp"

namespace qv::mcp {

// The names (as the database compares them) of the chain that starts at `tokens[k]`, a name; `end` becomes
// the index of the token after its last name.
inline std::vector<std::string> name_chain(std::string_view sql, std::span<const query::SqlSpan> tokens, std::size_t k,
                                           std::size_t& end) {
    std::vector<std::string> parts{query::name_of(sql, tokens[k])};
    end = k + 1;
    while (end + 1 < tokens.size() && query::is_punctuation(sql, tokens[end], '.')) {
        std::string part = query::name_of(sql, tokens[end + 1]);
        if (part.empty()) break;
        parts.push_back(std::move(part));
        end += 2;
    }
    return parts;
}

}  // namespace qv::mcp
