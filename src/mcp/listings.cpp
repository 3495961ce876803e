/*
 * Builds the JSON that describes the tools, taking every field from a ToolDefinition, and counts
 * the connections that pass `is_exposed`. The two entry shapes share name, description and schema
 * and then differ: one may add annotations, the other adds an example and its REST route.
 */
#include "mcp/listings.hpp"

#include <algorithm>
#include <string>

#include "mcp/tools/connections/connection_rules.hpp"

namespace qv::mcp {

boost::json::object tool_list_entry(const ToolDefinition& definition) {
    boost::json::object entry;
    entry["name"] = definition.name;
    entry["description"] = definition.description;
    entry["inputSchema"] = definition.input_schema;
    // The key is left out altogether when the tool has no annotations, so a reader never finds a
    // null there.
    if (auto annotations = rest_tool_annotations(definition.name)) entry["annotations"] = std::move(*annotations);
    return entry;
}

boost::json::array tool_list() {
    boost::json::array tools;
    for (const auto& definition : tool_registry())
        tools.push_back(tool_list_entry(definition));
    return tools;
}

boost::json::object document_tool_entry(const ToolDefinition& definition) {
    boost::json::object entry;
    entry["name"] = definition.name;
    entry["description"] = definition.description;
    entry["inputSchema"] = definition.input_schema;
    entry["example"] = definition.example;
    // The route is derived from the name, so "run_sql" gives "POST /api/run_sql"; renaming a tool
    // changes its route text as well.
    entry["rest"] = "POST /api/" + std::string(definition.name);
    return entry;
}

std::uint64_t count_exposed_connections(const std::vector<connections::Connection>& connections) {
    return static_cast<std::uint64_t>(std::count_if(connections.begin(), connections.end(), is_exposed));
}

}  // namespace qv::mcp
