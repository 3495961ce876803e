/*
 * Joins the text of rows into one string, and pairs names with fields into one JSON object.
 */
#include "mcp/tools/converters.hpp"

#include <algorithm>

#include "core/json/json.hpp"
#include "core/unicode/text.hpp"

namespace qv::mcp {

void append_row_texts(std::string& text, std::span<const boost::json::value> rows) {
    for (const auto& row : rows) {
        // A row that is not an object adds nothing, like one without the member.
        const auto* object = row.if_object();
        const boost::json::value* member = object ? object->if_contains("text") : nullptr;
        if (!member || member->is_null()) continue;
        if (member->is_string())
            text += member->get_string();
        else
            text += json::sorted_json(*member);
    }
}

boost::json::object pair_names_with_values(std::span<const std::string> names, std::span<const std::string> fields) {
    boost::json::object record;
    // Three names and two fields give two pairs: the third name gets no member, not even a null.
    const std::size_t pairs = std::min(names.size(), fields.size());
    for (std::size_t i = 0; i < pairs; ++i)
        record[unicode::trim_white_space(names[i])] = fields[i];
    return record;
}

}  // namespace qv::mcp
