#include "mcp/access.hpp"

#include <boost/json/object.hpp>

#include "core/http/encoding.hpp"
#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::mcp {

namespace {

constexpr std::string_view kDescribe = "GET / needs no token and explains this server";
constexpr std::string_view kUnauthorized = "unauthorized";
constexpr std::string_view kTokenHint =
    "send `Authorization: Bearer <token>` (or use /mcp/<token>); the token is shown in Quorvane under MCP and can be "
    "regenerated there";

// The token of an Authorization header that counts: "Bearer " or "bearer " and the rest, trimmed. The
// HTTP layer drops a value's trailing blanks, so "Bearer " alone arrives as "Bearer": an empty token.
std::optional<std::string_view> header_token(const Headers& headers) {
    auto value = first_header(headers, "Authorization");
    if (!value || !is_visible_ascii(*value)) return std::nullopt;
    if (*value == "Bearer" || *value == "bearer") return std::string_view();
    if (value->size() < 7) return std::nullopt;
    if (!value->starts_with("Bearer ") && !value->starts_with("bearer ")) return std::nullopt;
    return trim_blanks(value->substr(7));
}

std::string unauthorized_body(std::string_view message) {
    boost::json::object body;
    body["describe"] = kDescribe;
    body["error"] = kUnauthorized;
    body["hint"] = kTokenHint;
    body["message"] = message;
    return json::sorted_json(body);
}

// The two refusals are written once: the guard answers every stray request with one of them.
McpAnswer unauthorized(bool token_sent) {
    static const std::string no_token = unauthorized_body(text::kNoToken);
    static const std::string bad_token = unauthorized_body(text::kBadToken);
    return json_answer(401, token_sent ? bad_token : no_token);
}

// The host of an Origin value: after "://" (up to a second one), then up to a closing "]" for a
// bracketed address, else up to the first ":".
std::string_view origin_host(std::string_view value) {
    std::string_view rest = value;
    if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest = rest.substr(scheme_end + 3);
        if (auto second = rest.find("://"); second != std::string_view::npos) rest = rest.substr(0, second);
    }
    if (rest.starts_with("[")) {
        auto close = rest.find(']');
        return close == std::string_view::npos ? rest : rest.substr(0, close + 1);
    }
    return rest.substr(0, rest.find(':'));
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::expected<void, McpAnswer> check_bearer_token(const McpRouterState& state, const Headers& headers,
                                                  std::optional<std::string_view> path_token,
                                                  std::optional<std::string_view> query_token) {
    std::optional<std::string_view> token = header_token(headers);
    if (!token) token = path_token;
    if (!token) token = query_token;
    if (!token) return std::unexpected(unauthorized(false));
    if (!tokens_equal(*token, *state.token)) return std::unexpected(unauthorized(true));
    return {};
}

bool origin_is_local(const Headers& headers, const PageOrigin& page) {
    // A caller that sends no Origin is a local program, not a page. Two Origins leave the caller unknown;
    // "null" is what a sandboxed frame or a data: page of any site sends; a byte outside visible ASCII
    // is no origin a browser writes.
    if (headers.count("Origin") > 1) return false;
    auto header = first_header(headers, "Origin");
    if (!header) return true;
    if (!is_visible_ascii(*header)) return false;
    std::string_view value = trim_blanks(*header);
    while (value.ends_with('/'))
        value.remove_suffix(1);
    if (value == page.origin) return true;
    // Any scheme and port on a loopback name; the page's host name under another scheme or port is not
    // the page.
    const std::string_view host = origin_host(value);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool host_is_local(const Headers& headers, std::uint16_t port) {
    auto value = first_header(headers, "Host");
    if (!value) return false;
    const std::string suffix = ":" + std::to_string(port);
    if (!value->ends_with(suffix)) return false;
    const std::string_view name = value->substr(0, value->size() - suffix.size());
    return name == "127.0.0.1" || name == "[::1]" || iequals_ascii(name, "localhost");
}

bool tokens_equal(std::string_view given, std::string_view expected) {
    // The length is no secret (every token has the same); the bytes are compared all the way through.
    if (given.size() != expected.size()) return false;
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference = difference | static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

Result<TokenQuery> parse_token_query(std::string_view query) {
    TokenQuery out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        auto name = http::percent_decode(pair.substr(0, eq), true);
        auto value =
            http::percent_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        if (!name || !value) return fail("bad query string: a broken percent escape");
        if (!unicode::is_valid_utf8(*name) || !unicode::is_valid_utf8(*value))
            return fail("bad query string: not UTF-8 once decoded");
        if (*name != "token") continue;
        if (out.token) return fail("bad query string: `token` is given twice");
        out.token = std::move(*value);
    }
    return out;
}

}  // namespace qv::mcp
