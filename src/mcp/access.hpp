// mcp/access.hpp — the guards in front of the routes: the Host a request names (loopback names and this
// server's port only, so a page served from another name never reaches it through DNS), the Origin of a
// JSON-RPC request (local callers and exactly the program's own page), and the access token from the header, the
// path or the query, compared in constant time. None of them writes a log line.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "mcp/http_types.hpp"
#include "mcp/router_state.hpp"

namespace qv::mcp {

namespace text {
inline constexpr std::string_view kOriginNotAllowed = "origin not allowed: this server only answers local callers";
inline constexpr std::string_view kHostNotAllowed = "host not allowed: this server only answers local callers";
inline constexpr std::string_view kNoToken = "no token was sent";
inline constexpr std::string_view kBadToken = "the token is not valid";
}  // namespace text

// Success, or the complete 401 answer. The token is the header's ("Bearer " or "bearer " and the rest,
// trimmed), else the path's, else the query's.
std::expected<void, McpAnswer> check_bearer_token(const McpRouterState& state, const Headers& headers,
                                                  std::optional<std::string_view> path_token,
                                                  std::optional<std::string_view> query_token);

// Whether the request has no Origin, or one Origin header naming a local caller or exactly the page's own.
bool origin_is_local(const Headers& headers, const PageOrigin& page);

// Whether the first Host header names 127.0.0.1, localhost (any letter case) or [::1] with `port`.
bool host_is_local(const Headers& headers, std::uint16_t port);

// Byte-for-byte equality that takes the same time wherever the two texts differ.
bool tokens_equal(std::string_view given, std::string_view expected);

// The `token` of a form-encoded query string; refused when an escape is broken, a name or value is not
// UTF-8, or `token` is named twice.
struct TokenQuery {
    std::optional<std::string> token;
};
Result<TokenQuery> parse_token_query(std::string_view query);

}  // namespace qv::mcp
