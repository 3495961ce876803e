// mcp/server.hpp — the HTTP server of one start: a listener on 127.0.0.1 (address reuse, never port
// sharing; close-on-exec, so no child process keeps the port), one session per connection, the router
// behind it, and a graceful drain: stop accepting, close the listener, close idle connections at once,
// let the requests being handled finish.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/async/slot.hpp"
#include "core/result.hpp"
#include "mcp/http_types.hpp"
#include "mcp/router_state.hpp"

namespace qv::mcp {

inline constexpr std::uint64_t kMaxRequestBody = std::uint64_t{2} << 20;

struct ServerOptions {
    // Reading one request (waiting for it on a kept-alive connection included), and writing one answer.
    std::chrono::milliseconds read_deadline{30'000};
    std::chrono::milliseconds write_deadline{30'000};
    // How long a drain lets a request whose bytes are still arriving come in whole.
    std::chrono::milliseconds drain_grace{1'000};
    std::size_t header_limit = 16 * 1024;
    std::uint64_t body_limit = kMaxRequestBody;
    // Called with the bound listener before serving (tests use it to break the listener).
    std::function<void(boost::asio::ip::tcp::acceptor&)> on_listening;
    // What answers a request read within the limits; none: the server's routes (tests wrap them).
    std::function<boost::asio::awaitable<McpAnswer>(const McpRouterState&, McpRequest)> router;
};

// A listener bound to 127.0.0.1:<port> on `executor`, or the system's words for why not.
Result<boost::asio::ip::tcp::acceptor> bind_loopback_listener(const boost::asio::any_io_executor& executor,
                                                              std::uint16_t port);

// Serves until `stop` is sent or closed, then drains; ends once every connection has finished. An
// error of the listener ends serving early with that error.
boost::asio::awaitable<boost::system::error_code> serve_mcp(boost::asio::ip::tcp::acceptor listener,
                                                            McpRouterState state, std::shared_ptr<async::Slot<>> stop,
                                                            ServerOptions options);

}  // namespace qv::mcp
