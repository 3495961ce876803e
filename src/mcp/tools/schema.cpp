/*
 * Builds JSON values for tool definitions: object_schema turns a property table into an object
 * schema closed to undeclared keys, and example_arguments parses an example call.
 */
#include "mcp/tools/schema.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <string>

namespace qv::mcp {

boost::json::value object_schema(std::initializer_list<SchemaProperty> properties,
                                 std::initializer_list<std::string_view> required) {
    boost::json::object declared;
    for (const auto& property : properties) {
        boost::json::object schema;
        // The keywords are bare members, so braces are added before parsing: `"minimum":1` becomes
        // `{"minimum":1}`. Malformed text makes parse throw.
        if (!property.keywords.empty())
            schema = boost::json::parse("{" + std::string(property.keywords) + "}").as_object();
        // Set after the parse, so the table's type and description replace any same-named members
        // in the keywords.
        schema["type"] = property.type;
        if (!property.description.empty()) schema["description"] = property.description;
        declared[property.name] = std::move(schema);
    }
    boost::json::object schema;
    schema["type"] = "object";
    schema["properties"] = std::move(declared);
    if (required.size() > 0) {
        boost::json::array names;
        for (const auto name : required)
            names.emplace_back(name);
        schema["required"] = std::move(names);
    }
    schema["additionalProperties"] = false;
    return schema;
}

boost::json::value example_arguments(std::string_view json) {
    return boost::json::parse(json);
}

}  // namespace qv::mcp
