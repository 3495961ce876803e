// mcp/server_core.hpp — what the connections of one server share: the router's state and the options,
// the open connections (counted for the drain, capped: past the cap the one idle the longest makes room),
// and giving the memory of a burst back once it is over.
#pragma once
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/async/slot.hpp"
#include "mcp/router_state.hpp"
#include "mcp/server.hpp"

namespace qv::mcp {

class Session;

class ServerCore {
public:
    ServerCore(McpRouterState router_state, ServerOptions server_options, boost::asio::io_context& context);

    // Whether a new connection may be served: not while draining, nor past the cap when no connection is
    // idle to make room. Past the cap, the one idle the longest is told to close.
    bool admit(const std::shared_ptr<Session>& session);

    // A connection has ended; once few are left after a burst, the memory it left is given back.
    void remove();

    // Every session learns that the server drains; none is admitted after this.
    std::vector<std::shared_ptr<Session>> begin_drain();

    std::vector<std::shared_ptr<Session>> live();

    const McpRouterState state;
    const ServerOptions options;
    boost::asio::io_context& io;  // each connection gets a strand of its own on it
    const std::shared_ptr<async::Slot<>> all_closed = async::Slot<>::make();

private:
    std::vector<std::shared_ptr<Session>> live_locked();
    std::shared_ptr<Session> oldest_idle_locked();

    std::mutex mutex_;
    std::vector<std::weak_ptr<Session>> sessions_;
    std::size_t open_ = 0;
    std::size_t peak_ = 0;     // the most connections open at once since memory was last given back
    bool burst_tail_ = false;  // memory was given back after a burst whose last connections are still open
    bool idle_tail_ = false;   // given back again when nearly idle; once more when the last one closes
    bool draining_ = false;
};

}  // namespace qv::mcp
