// The Autonomous Database tools as the dispatcher routes them: one row per tool, name and body.
#include "mcp/tools/routes.hpp"
#include "mcp/tools/atp/atp_tools.hpp"

namespace qv::mcp {

std::span<const ToolRoute> atp_tool_routes() {
    static constexpr ToolRoute kRoutes[] = {
        {"atp_run_sql", atp_run_sql_tool},
        {"atp_search_tables", atp_search_tables_tool},
        {"atp_describe_table", atp_describe_table_tool},
        {"atp_get_source", atp_get_source_tool},
    };
    return kRoutes;
}

}  // namespace qv::mcp
