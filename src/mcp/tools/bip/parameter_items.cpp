/*
 * Turns the `parameters` object of a report run into pub:item XML text, one item per member. Each
 * value is first reduced to a list of plain strings, which query::bip_value_items then renders
 * inside the item. The first value that cannot be reduced ends the run, so a caller gets the items
 * of all members or an error, never a partial string.
 */
#include "mcp/tools/bip/parameter_items.hpp"

#include <boost/json/object.hpp>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/record_value.hpp"
#include "mcp/tools/arguments.hpp"
#include "query/runreport_request.hpp"

namespace qv::mcp {

namespace js = boost::json;

namespace {

// The value texts of one parameter, or the refusal of its value.
ToolResult<std::vector<std::string>> value_texts(std::string_view name, const js::value& value) {
    switch (value.kind()) {
        // A null gives an empty list rather than one empty text, so the parameter still gets its
        // item; a scalar gives a list of one.
        case js::kind::null:
            return std::vector<std::string>{};
        case js::kind::bool_:
            return std::vector<std::string>{value.get_bool() ? "true" : "false"};
        case js::kind::int64:
        case js::kind::uint64:
        case js::kind::double_:
            return std::vector<std::string>{json_number_text(value)};
        case js::kind::string:
            return std::vector<std::string>{std::string(value.get_string())};
        case js::kind::array:
            return parameter_text(name, value.get_array());
        case js::kind::object:
            break;
    }
    return std::unexpected(invalid_arguments_error("parameter `" + std::string(name) +
                                                   "` has an unsupported value: " + json::sorted_json(value)));
}

}  // namespace

ToolResult<std::string> report_parameter_items(const js::value* parameters) {
    if (!parameters) return std::string();
    if (!parameters->is_object())
        return std::unexpected(invalid_arguments_error("`parameters` must be an object of name \u2192 value"));
    std::string items;
    // Sorting makes the text independent of the order the caller wrote the members in. An empty
    // object gives "", the same as an absent one.
    for (const auto* member : json::sorted_members(parameters->get_object())) {
        auto texts = value_texts(member->key(), member->value());
        if (!texts) return std::unexpected(texts.error());
        items += "<pub:item><pub:name>" + query::xml_escape(member->key()) + "</pub:name><pub:values>" +
                 query::bip_value_items(*texts) + "</pub:values></pub:item>";
    }
    return items;
}

}  // namespace qv::mcp
