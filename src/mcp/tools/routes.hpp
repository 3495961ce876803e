// mcp/tools/routes.hpp — where the dispatcher finds a tool's body. Two families recognise their own
// names and are offered every call first (BI Publisher, Integration Cloud); every other tool is one row
// of its family's route table, which lives in that family's folder:
//
//   tools/atp/routes.cpp          atp_run_sql, atp_get_source, atp_search_tables, atp_describe_table
//   tools/rest/routes.cpp         fusion_rest_get, fusion_rest_post/patch/put/delete, fusion_setup_export
//   tools/data/routes.cpp         run_sql, fetch_rows
//   tools/catalog/routes.cpp      search_tables, describe_table
//   tools/connections/routes.cpp  list_connections, create/update/delete_connection
//
// A body receives the server's context and the arguments object (already checked for undeclared keys);
// it reads its arguments in its own order, runs the gate itself and answers or refuses.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <optional>
#include <span>
#include <string_view>

#include "mcp/tool_call.hpp"

namespace qv::mcp {

using ToolBody = boost::asio::awaitable<ToolOutcome> (*)(const ToolContext& context,
                                                         const boost::json::object& arguments);

struct ToolRoute {
    std::string_view name;  // matched byte for byte
    ToolBody body;
};

// What a family handler gives: none when the name is not one of its tools.
using FamilyOutcome = std::optional<ToolOutcome>;

// The BI Publisher tools (bip_*): tools/bip/handler.cpp.
boost::asio::awaitable<FamilyOutcome> run_bip_tool(const ToolContext& context, std::string_view name,
                                                   const boost::json::object& arguments);
// The Integration Cloud tools (oic_*): tools/oic/handler.cpp.
boost::asio::awaitable<FamilyOutcome> call_oic_tool(const ToolContext& context, std::string_view name,
                                                    const boost::json::object& arguments);

std::span<const ToolRoute> atp_tool_routes();
std::span<const ToolRoute> rest_tool_routes();
std::span<const ToolRoute> data_tool_routes();
std::span<const ToolRoute> catalog_tool_routes();
std::span<const ToolRoute> connection_tool_routes();

}  // namespace qv::mcp
