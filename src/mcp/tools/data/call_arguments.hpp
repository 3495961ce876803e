// mcp/tools/data/call_arguments.hpp — a call's arguments as the gate reads them: split at the commas outside
// nested parentheses, read through the statement's parenthesis partners so that a nested pair is stepped over,
// not walked. Every token is then read once for the one call whose own argument list holds it, so calls
// nested any depth cost the gate no more than the text's length.
#pragma once
#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "query/sql_text.hpp"

namespace qv::mcp {

// The arguments of the call whose "(" is `tokens[open]`; `partners`: `query::parenthesis_partners` of the
// tokens. They run to the end when the ")" is missing; after a "(" left open inside, the rest is its.
inline std::vector<std::span<const query::SqlSpan>> call_arguments(std::string_view sql,
                                                                   std::span<const query::SqlSpan> tokens,
                                                                   std::span<const std::size_t> partners,
                                                                   std::size_t open) {
    const std::size_t close = partners[open];
    std::vector<std::span<const query::SqlSpan>> arguments;
    std::size_t start = open + 1;
    for (std::size_t k = start; k < close && k < tokens.size(); ++k) {
        if (query::is_punctuation(sql, tokens[k], '(')) {
            if (partners[k] >= tokens.size()) break;
            k = partners[k];
        } else if (query::is_punctuation(sql, tokens[k], ',')) {
            arguments.push_back(tokens.subspan(start, k - start));
            start = k + 1;
        }
    }
    arguments.push_back(tokens.subspan(start, std::min(close, tokens.size()) - start));
    return arguments;
}

}  // namespace qv::mcp
