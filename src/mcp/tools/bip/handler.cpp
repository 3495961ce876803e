// The BI Publisher tools' handler, offered every tool call before the routing by name. It declines
// every name until the family's tools are built here.
#include "mcp/tools/routes.hpp"

namespace qv::mcp {

boost::asio::awaitable<FamilyOutcome> run_bip_tool(const ToolContext&, std::string_view, const boost::json::object&) {
    co_return std::nullopt;
}

}  // namespace qv::mcp
