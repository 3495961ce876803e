// The catalog tools as the dispatcher routes them: one row per tool, name and body.
#include "mcp/tools/routes.hpp"
#include "mcp/tools/catalog/catalog_tools.hpp"

namespace qv::mcp {

std::span<const ToolRoute> catalog_tool_routes() {
    static constexpr ToolRoute kRoutes[] = {
        {"search_tables", search_tables_tool},
        {"describe_table", describe_table_tool},
    };
    return kRoutes;
}

}  // namespace qv::mcp
