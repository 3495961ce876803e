// mcp/tools/bip/soap_call.hpp — the one way the BI Publisher tools reach the report service: the
// operation's body in a SOAP 1.2 envelope, sent through the backend, with its activity events.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "mcp/backend.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {

// The eight-line envelope with `body` (already escaped) on the sixth line, after four blanks.
std::string bip_envelope(std::string_view body);

// Emits "started" with `label` as its statement, sends the envelope, then emits "finished" or "failed";
// the answer text as it came, or `bip_failed` with the call's failure text.
boost::asio::awaitable<ToolResult<std::string>> bip_call_with_activity(McpBackend& backend, std::string tool,
                                                                       const connections::Connection& connection,
                                                                       std::string operation, std::string label,
                                                                       std::string body);

}  // namespace qv::mcp
