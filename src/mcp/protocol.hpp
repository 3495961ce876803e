// mcp/protocol.hpp — the MCP protocol as this server speaks it: its versions and `_meta` keys, which
// generation a message belongs to, the header checks of the stateless generation, the handshake answer
// of the older ones, and their session header.
#pragma once
#include <array>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "mcp/http_types.hpp"

namespace qv::mcp {

inline constexpr std::string_view kServerName = "Quorvane";
inline constexpr std::string_view kServerVersion = "0.5.6";

inline constexpr std::string_view kCurrentProtocol = "2026-07-28";
inline constexpr std::array<std::string_view, 4> kLegacyProtocols = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                     "2024-11-05"};
inline constexpr std::string_view kDefaultLegacyProtocol = kLegacyProtocols[0];
inline constexpr std::string_view kProtocolVersionMetaKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kServerInfoMetaKey = "io.modelcontextprotocol/serverInfo";
inline constexpr std::string_view kSessionHeader = "mcp-session-id";

// What the handshake and the discovery answer tell an assistant about the server.
extern const std::string_view kInstructions;

// {"name":"Quorvane","version":"0.5.6"}
boost::json::object server_info();
// {"io.modelcontextprotocol/serverInfo": server_info()}
boost::json::object server_info_meta();

// The current version, then the legacy ones in their order.
std::vector<std::string_view> supported_protocol_versions();
boost::json::array supported_versions_array();
bool is_supported_protocol(std::string_view version);
// The legacy versions in their order, joined by ", ".
std::string legacy_versions_text();

// Whether a message belongs to a handshake-era protocol: no `_meta` version, and no MCP-Protocol-Version
// header that is readable and ten bytes long but none of the legacy versions.
bool is_legacy_message(const Headers& headers, const boost::json::value& message);

// The version a current-protocol message declares: its `_meta` version, else the header's trimmed value.
std::string declared_protocol_version(const Headers& headers, const boost::json::value& message);

// The header checks of the current protocol; the first failure's text.
Status check_mcp_headers(const Headers& headers, const boost::json::value& message, std::string_view method);

// "=?base64?…?=" decoded (as UTF-8, ill-formed bytes replaced); anything else as sent.
std::string decode_header_value(std::string_view value);

// The handshake result, before the envelope adds its members.
boost::json::object answer_initialize(const boost::json::value& params);

// The -32601 text for `initialize` under a protocol that has no handshake.
std::string initialize_refusal_text(std::string_view declared_version);

// The session header of a legacy answer: the request's Mcp-Session-Id as sent, else a new random id.
std::pair<std::string, std::string> ensure_session_id(const Headers& headers);

}  // namespace qv::mcp
