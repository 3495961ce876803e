// mcp/server.hpp — the HTTP server of one start: listeners on 127.0.0.1 and, where the machine has it,
// [::1] (address reuse, never port sharing; close-on-exec, so no child process keeps the port), one
// session per connection up to a cap, the router behind it, and a graceful drain: stop accepting, close
// the listeners, close idle connections at once, let the requests being handled finish.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/slot.hpp"
#include "mcp/http_types.hpp"
#include "mcp/router_state.hpp"

namespace qv::mcp {

inline constexpr std::uint64_t kMaxRequestBody = std::uint64_t{2} << 20;

struct ServerOptions {
    // A new connection's first request, or a later one from its first byte: its head must be in by then.
    std::chrono::milliseconds head_deadline{10'000};
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idle_deadline{30'000};
    // The body of a request whose head passed the checks.
    std::chrono::milliseconds body_deadline{30'000};
    // An answer whose reader takes nothing of it for this long is abandoned with its connection; an answer
    // to a connection that showed the token, only once its reader has taken nothing for the longer limit.
    std::chrono::milliseconds write_deadline{5'000};
    std::chrono::milliseconds token_write_deadline{30'000};
    // How long a drain lets a request whose bytes are still arriving come in whole.
    std::chrono::milliseconds drain_grace{1'000};
    std::size_t header_limit = 16 * 1024;
    std::uint64_t body_limit = kMaxRequestBody;
    // Connections open at once; past it one that never showed the token closes for a new one (the one
    // open the longest), else the one idle the longest, and when none can the new one closes. Well below
    // the 1,024 descriptors a desktop process usually gets.
    std::size_t max_connections = 256;
    // Called with each bound listener before serving (tests use it to break the listener).
    std::function<void(boost::asio::ip::tcp::acceptor&)> on_listening;
    // What answers a request read within the limits; none: the server's routes (tests wrap them).
    std::function<boost::asio::awaitable<McpAnswer>(const McpRouterState&, McpRequest)> router;
};

// The listeners of one server: 127.0.0.1 always, and [::1] on the same port unless the machine has no
// IPv6 loopback (then no other program can listen there either).
struct LoopbackListeners {
    boost::asio::ip::tcp::acceptor v4;
    std::optional<boost::asio::ip::tcp::acceptor> v6;
};

// Why the listeners could not be bound: the address that failed ("127.0.0.1" or "[::1]") and the
// system's words.
struct BindFailure {
    std::string address;
    std::string error;
};

// Both listeners bound to `port` on `executor`, or the first that could not be.
std::expected<LoopbackListeners, BindFailure> bind_loopback_listeners(const boost::asio::any_io_executor& executor,
                                                                      std::uint16_t port);

// Serves until `stop` is sent or closed, then drains; ends once every connection has finished. An
// error of a listener ends serving early with that error.
boost::asio::awaitable<boost::system::error_code> serve_mcp(LoopbackListeners listeners, McpRouterState state,
                                                            std::shared_ptr<async::Slot<>> stop, ServerOptions options);

}  // namespace qv::mcp
