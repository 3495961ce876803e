// mcp/tools/registry.hpp — the one catalogue of the tools the server offers: each tool's name, what it
// tells the assistant, the schema of its arguments and one example call. Every listing, document and
// call takes its tools from here, in this order.
#pragma once
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::mcp {

struct ToolDefinition {
    std::string_view name;
    std::string_view description;
    boost::json::value input_schema;  // an object schema; only its "properties" bind the call
    boost::json::value example;       // an arguments object
};

// The families joined in their order. Built once: the definitions never change while the program runs.
const std::vector<ToolDefinition>& tool_registry();

// The definition with exactly this name (same bytes), or none.
const ToolDefinition* find_tool(std::string_view name);

// The connection and catalog tools, SQL and cursors.
std::vector<ToolDefinition> data_tool_definitions();
// The BI Publisher catalog tools: list, download, run, and the two writes held to the personal folder.
std::vector<ToolDefinition> bip_tool_descriptors();
// The Integration Cloud tools: integrations, flows, exports, adapter connections, lookups, runs.
std::vector<ToolDefinition> oic_tool_definitions();
// The Fusion REST read, setup-data export and writes; always the last family.
std::vector<ToolDefinition> rest_tool_definitions();

// The Autonomous Database tools (atp_*): tools/atp/definitions.cpp.
std::vector<ToolDefinition> atp_tool_definitions();

// The MCP annotations of the Fusion REST tools by name; none for every other name.
std::optional<boost::json::object> rest_tool_annotations(std::string_view name);

}  // namespace qv::mcp
