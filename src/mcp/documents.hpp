// mcp/documents.hpp — the two documents the server gives without a token: what it is and how to use it
// (GET /), and the OpenAPI description of its REST mirror (GET /openapi.json). Neither holds the token,
// a connection name or the port.
#pragma once
#include <boost/json/object.hpp>

#include "mcp/backend.hpp"

namespace qv::mcp {

// The self-description; `exposed_connections` counts the stored connections (0 when the store cannot
// be read).
boost::json::object describe_server_document(McpBackend& backend);

boost::json::object openapi_document();

}  // namespace qv::mcp
