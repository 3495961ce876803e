// mcp/listings.hpp — how the server shows its tools: the entry of the tool lists (tools/list and
// GET /api/tools), the entry of the self-description, and the count of connections assistants can see.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <vector>

#include "connections/records.hpp"
#include "mcp/tools/registry.hpp"

namespace qv::mcp {

// {annotations?, description, inputSchema, name}
boost::json::object tool_list_entry(const ToolDefinition& definition);
// Every tool of the registry, in its order.
boost::json::array tool_list();

// {description, example, inputSchema, name, rest: "POST /api/<name>"}
boost::json::object document_tool_entry(const ToolDefinition& definition);

// The connections with at least one role switched on for assistants.
std::uint64_t count_exposed_connections(const std::vector<connections::Connection>& connections);

}  // namespace qv::mcp
