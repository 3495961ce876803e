// mcp/protocol.hpp — the MCP protocol's constants as this server speaks them: its versions, the `_meta`
// keys and the server's name and version.
#pragma once
#include <array>
#include <boost/json/object.hpp>
#include <string_view>

namespace qv::mcp {

inline constexpr std::string_view kServerName = "Quorvane";
inline constexpr std::string_view kServerVersion = "0.5.6";

inline constexpr std::string_view kCurrentProtocol = "2026-07-28";
inline constexpr std::array<std::string_view, 4> kLegacyProtocols = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                     "2024-11-05"};
inline constexpr std::string_view kProtocolVersionMetaKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kServerInfoMetaKey = "io.modelcontextprotocol/serverInfo";

// {"name":"Quorvane","version":"0.5.6"}
boost::json::object server_info();
// {"io.modelcontextprotocol/serverInfo": server_info()}
boost::json::object server_info_meta();

}  // namespace qv::mcp
