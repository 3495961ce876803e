// The Fusion REST tools as the dispatcher routes them: one row per tool, name and body.
#include "mcp/tools/routes.hpp"
#include "mcp/tools/rest/rest_tools.hpp"

namespace qv::mcp {

namespace {

template <std::size_t Row>
boost::asio::awaitable<ToolOutcome> write_tool(const ToolContext& context, const boost::json::object& arguments) {
    return rest_write_tool(context, arguments, kRestWriteTools[Row]);
}

boost::asio::awaitable<ToolOutcome> export_tool(const ToolContext& context, const boost::json::object& arguments) {
    return fusion_setup_export_tool(context, arguments);
}

}  // namespace

std::span<const ToolRoute> rest_tool_routes() {
    static constexpr ToolRoute kRoutes[] = {
        {"fusion_rest_get", rest_get_tool},       {"fusion_setup_export", export_tool},
        {kRestWriteTools[0].tool, write_tool<0>}, {kRestWriteTools[1].tool, write_tool<1>},
        {kRestWriteTools[2].tool, write_tool<2>}, {kRestWriteTools[3].tool, write_tool<3>},
    };
    return kRoutes;
}

}  // namespace qv::mcp
