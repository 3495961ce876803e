// mcp/tools/schema.hpp — the pieces every tool family builds its definitions from: an object schema
// from a table of properties, and an example call written as JSON text.
#pragma once
#include <boost/json/value.hpp>
#include <initializer_list>
#include <string_view>

namespace qv::mcp {

struct SchemaProperty {
    std::string_view name;
    std::string_view type;
    std::string_view keywords;     // the other keywords, as the members of a JSON object ("" for none)
    std::string_view description;  // "" for none
};

// {"type":"object","properties":{…},"required":[…],"additionalProperties":false}; "required" only when
// something is.
boost::json::value object_schema(std::initializer_list<SchemaProperty> properties,
                                 std::initializer_list<std::string_view> required);

// An example call's arguments, from JSON text.
boost::json::value example_arguments(std::string_view json);

}  // namespace qv::mcp
