/*
 * Walks a lower-cased copy of the text name by name and answers with the first name that equals an
 * entry of a fixed table.
 */
#include "mcp/tools/data/xquery_parses.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "mcp/tools/data/text_names.hpp"

namespace qv::mcp {

namespace {

constexpr std::string_view kTextParses[] = {"parse-xml", "parse-xml-fragment", "function-lookup"};

}  // namespace

std::string_view named_text_parse(std::string_view text) {
    const std::string lower = ascii_lower(text);
    for (std::size_t at = 0; at < lower.size();) {
        const std::string_view name = next_name(lower, at);
        // The answer is the table's own entry, not a view into `lower`, which dies with this call.
        if (const auto* found = std::find(std::begin(kTextParses), std::end(kTextParses), name);
            found != std::end(kTextParses))
            return *found;
    }
    return {};
}

}  // namespace qv::mcp
