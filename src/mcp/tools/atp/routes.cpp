// The Autonomous Database tools as the dispatcher routes them: one row per tool, name and body.
#include "mcp/tools/routes.hpp"

namespace qv::mcp {

std::span<const ToolRoute> atp_tool_routes() {
    return {};
}

}  // namespace qv::mcp
