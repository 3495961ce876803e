// Fuzz target: one POST to the MCP endpoint, headers and body as a client may send them. The input is
// header lines ("Name: value"), an empty line, then the body.
//   - Every request gets one of the endpoint's answers: a status it gives, a body that is empty or one
//     JSON value, and the session header only on a 200 or 202.
//   - The token never shows in an answer.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/parse.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/check.hpp"
#include "mcp/endpoint.hpp"

namespace {

using qv::fuzz::check;

const std::string kToken = "qvt_fuzz0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab";

// Every tool answers with what it was asked.
boost::asio::awaitable<qv::mcp::ToolOutcome> echo_tool(const qv::mcp::McpRouterState&, std::string name,
                                                       boost::json::value arguments) {
    co_return boost::json::value{{"tool", name}, {"arguments", std::move(arguments)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = qv::fuzz::as_text(data, size);
    qv::mcp::McpRequest request;
    request.method = "POST";
    request.path = "/mcp";
    request.headers.insert("Authorization", "Bearer " + kToken);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        try {
            request.headers.insert(line.substr(0, colon), line.substr(colon + 1));
        } catch (...) {
            // A name or value the HTTP layer would not have read.
        }
    }
    request.body = std::string(input);

    qv::mcp::McpRouterState state;
    state.token = std::make_shared<const std::string>(kToken);
    state.shared = std::make_shared<qv::mcp::McpShared>();
    state.page_origin = {"app://main"};
    state.dispatch_tool = echo_tool;

    boost::asio::io_context io;
    std::optional<qv::mcp::McpAnswer> answer;
    boost::asio::co_spawn(io, qv::mcp::handle_mcp_request(state, request, std::nullopt, {}),
                          [&](std::exception_ptr error, qv::mcp::McpAnswer given) {
                              check(!error, "the endpoint never throws");
                              answer = std::move(given);
                          });
    io.run();
    check(answer.has_value(), "every request is answered");
    const unsigned status = answer->status;
    check(status == 200 || status == 202 || status == 400 || status == 403 || status == 404 || status == 405,
          "the status is one the endpoint gives");
    if (!answer->body.empty()) {
        boost::system::error_code error;
        boost::json::parse(answer->body, error);
        check(!error, "a body is one JSON value");
    }
    bool session = false;
    for (const auto& [name, value] : answer->headers)
        if (name == "mcp-session-id") session = true;
    check(!session || status == 200 || status == 202, "the session header comes only with 200 or 202");
    check(answer->body.find(kToken) == std::string::npos, "the token never shows in an answer");
    return 0;
}
