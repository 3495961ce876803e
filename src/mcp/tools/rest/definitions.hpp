// mcp/tools/rest/definitions.hpp — what assistants are told about the Fusion REST tools: the read, the
// setup-data export and the four writes (the family's list is `rest_tool_definitions` in the registry).
#pragma once
#include <boost/json/value.hpp>

namespace qv::mcp {

// The input schema of a write tool; `with_body` adds `body`, `body_file` and `content_type` (not DELETE).
boost::json::value write_tool_schema(bool with_body);

}  // namespace qv::mcp
