// Fuzz target: the bytes of one request as a client sends them to the MCP server, read the way the
// server reads them (its parser and limits, the head first) and judged from the head before any body.
//   - A request that cannot be read gets 400, 413 or 431, or nothing (it ended too soon).
//   - The judgement of a head agrees with the whole route: a head it refuses gets the same answer from
//     the route, body or not; a head it lets through names the server's token where the route wants one.
//   - The token never shows in an answer.
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/check.hpp"
#include "mcp/router.hpp"
#include "mcp/server.hpp"

namespace {

using qv::fuzz::check;

const std::string kToken = "qvt_fuzz0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab";
constexpr std::uint16_t kPort = 47100;

// The route's whole answer to a request that has only its head.
qv::mcp::McpAnswer route(const qv::mcp::McpRouterState& state, qv::mcp::McpRequest request) {
    boost::asio::io_context io;
    std::optional<qv::mcp::McpAnswer> answer;
    boost::asio::co_spawn(io, qv::mcp::route_mcp_request(state, std::move(request)),
                          [&](std::exception_ptr error, qv::mcp::McpAnswer given) {
                              check(!error, "the route never throws on a refused head");
                              answer = std::move(given);
                          });
    io.run();
    check(answer.has_value(), "the route answers");
    return std::move(*answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = qv::fuzz::as_text(data, size);
    qv::mcp::McpRouterState state;
    state.token = std::make_shared<const std::string>(kToken);
    state.shared = std::make_shared<qv::mcp::McpShared>();
    state.port = kPort;
    state.page_origin = {"app://main"};

    // The server's parser and limits, fed the head first as the server reads it.
    const qv::mcp::ServerOptions options;
    boost::beast::http::request_parser<boost::beast::http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(options.header_limit));
    parser.body_limit(options.body_limit);
    boost::system::error_code error;
    std::size_t used = 0;
    while (!error && !parser.is_header_done() && used < input.size()) {
        const std::size_t taken = parser.put(boost::asio::buffer(input.data() + used, input.size() - used), error);
        if (taken == 0 && !error) break;
        used += taken;
    }
    if (error == boost::beast::http::error::need_more) error = {};
    if (error) {
        const auto refusal = qv::mcp::refusal_for_read_error(error);
        check(refusal.has_value(), "a request that cannot be read is refused");
        check(refusal->status == 400 || refusal->status == 413 || refusal->status == 431,
              "the refusal is 400, 413 or 431");
        return 0;
    }
    if (!parser.is_header_done()) return 0;  // the head never ended: the deadline closes the connection

    const qv::mcp::McpRequest head = qv::mcp::head_of(parser.get());
    const auto judged = qv::mcp::judge_request_head(state, head);
    if (!judged) {
        const qv::mcp::McpAnswer& refusal = judged.error();
        check(refusal.status == 400 || refusal.status == 401 || refusal.status == 403 || refusal.status == 404 ||
                  refusal.status == 405,
              "a head is refused with one of the router's statuses");
        check(refusal.body.find(kToken) == std::string::npos, "the token never shows in an answer");
        const qv::mcp::McpAnswer routed = route(state, head);
        check(routed.status == refusal.status && routed.body == refusal.body &&
                  routed.content_type == refusal.content_type,
              "the route gives the answer the head's judgement gave");
        return 0;
    }
    // Through: a route that wants the token was given it (in a header, the path or the query).
    const bool described = head.path == "/" || head.path == "/openapi.json";
    check(judged->shows_token == !described, "every route but the two open ones was given the token");
    const std::string whole_head(input.substr(0, used));
    check(described || whole_head.find(kToken) != std::string::npos || head.query.find('%') != std::string::npos ||
              head.path.find('%') != std::string::npos,
          "a head let through without the token is one of the two descriptions");
    return 0;
}
