// The program's MCP server started in the bench's own process on a free loopback port, as the window
// starts it, with the bench's backend behind it.
#pragma once
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "core/async/runtime.hpp"
#include "core/result.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/state.hpp"

namespace qv::bench {

// The port it listens on, or why it did not start.
inline qv::Result<std::uint16_t> start_mcp_server(const std::shared_ptr<qv::mcp::McpState>& state,
                                                  std::shared_ptr<qv::mcp::McpBackend> backend,
                                                  const std::string& token) {
    namespace asio = boost::asio;
    std::uint16_t port = 0;
    {
        asio::ip::tcp::acceptor free(qv::async::process_io(), {asio::ip::address_v4::loopback(), 0});
        port = free.local_endpoint().port();
    }
    qv::mcp::StartContext context{std::move(backend), {"app://main"}};
    auto started = asio::co_spawn(asio::make_strand(qv::async::process_io()),
                                  qv::mcp::apply_mcp_settings(state, context, port, token), asio::use_future)
                       .get();
    if (!started) return qv::fail(started.error());
    return port;
}

}  // namespace qv::bench
