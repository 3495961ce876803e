// The Fusion REST tools as the dispatcher routes them: one row per tool, name and body.
#include "mcp/tools/routes.hpp"

namespace qv::mcp {

std::span<const ToolRoute> rest_tool_routes() {
    return {};
}

}  // namespace qv::mcp
