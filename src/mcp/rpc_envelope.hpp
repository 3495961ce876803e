// mcp/rpc_envelope.hpp — the two JSON-RPC answer envelopes every answer of the MCP endpoint goes through.
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::mcp {

// JSON-RPC's own codes and the server's two.
namespace rpc_code {
inline constexpr std::int64_t kParseError = -32700;
inline constexpr std::int64_t kInvalidRequest = -32600;
inline constexpr std::int64_t kMethodNotFound = -32601;
inline constexpr std::int64_t kInvalidParams = -32602;
inline constexpr std::int64_t kHeaderMismatch = -32020;
inline constexpr std::int64_t kUnsupportedVersion = -32022;
}  // namespace rpc_code

// {"jsonrpc":"2.0","id":…,"result":…}; an object result gains `resultType` "complete" and the server's
// `_meta` where it has none.
boost::json::value wrap_rpc_result(boost::json::value id, boost::json::value result);

// An object result whose members are already written, each as compact JSON text in key order: a method
// with a large answer hands it over without building it as a tree.
struct WrittenResult {
    std::map<std::string, std::string, std::less<>> members;
    // A tool's answer as compact JSON text (tools/call): the result's `content`, one text item holding the
    // answer, and its `structuredContent`, the answer as it is. The envelope writes both straight from this
    // one text, so an answer of megabytes is escaped once and copied once; `members` holds neither key.
    std::optional<std::string> tool_answer;
};

// The same envelope as wrap_rpc_result, written as compact JSON text in key order.
std::string write_rpc_result(const boost::json::value& id, WrittenResult result);

// {"jsonrpc":"2.0","id":…,"error":{"code","message"[,"data"]}}.
boost::json::value rpc_error(boost::json::value id, std::int64_t code, std::string_view message,
                             std::optional<boost::json::value> data = std::nullopt);

}  // namespace qv::mcp
