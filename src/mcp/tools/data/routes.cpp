// The SQL tools with cursors as the dispatcher routes them: one row per tool, name and body.
#include "mcp/tools/routes.hpp"

#include "mcp/tools/data/sql_tools.hpp"

namespace qv::mcp {

std::span<const ToolRoute> data_tool_routes() {
    static constexpr ToolRoute kRoutes[] = {
        {"run_sql", run_sql_tool},
        {"fetch_rows", fetch_rows_tool},
    };
    return kRoutes;
}

}  // namespace qv::mcp
