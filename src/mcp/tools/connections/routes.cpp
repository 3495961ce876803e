// The connection tools as the dispatcher routes them: one row per tool, name and body.
#include "mcp/tools/routes.hpp"
#include "mcp/tools/connections/connection_tools.hpp"

namespace qv::mcp {

std::span<const ToolRoute> connection_tool_routes() {
    static constexpr ToolRoute kRoutes[] = {
        {"list_connections", list_connections_tool},
        {"create_connection", create_connection_tool},
        {"update_connection", update_connection_tool},
        {"delete_connection", delete_connection_tool},
    };
    return kRoutes;
}

}  // namespace qv::mcp
