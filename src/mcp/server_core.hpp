// mcp/server_core.hpp — what the connections of one server share: the router's state and the options,
// the open connections (counted for the drain, and capped: past the cap a connection that never showed
// the token makes room, the one open the longest, whatever it is doing; only when every connection has
// shown it, the one idle the longest), the share of the cap that answers to callers without the token may
// hold while their readers do not take them, and giving the memory of a burst back once it is over.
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

    // Whether a new connection may be served: not while draining, nor past the cap when no connection can
    // make room. Past the cap, the one chosen to make room is told to close.
    bool admit(const std::shared_ptr<Session>& session);

    // A connection that never showed the token begins or ends writing an answer. Past the writers' share,
    // the one of them writing the longest is abandoned: a caller that never reads cannot hold the cap.
    void begin_write_without_token();
    void end_write_without_token();

    // Whether `slack` connections or more past the cap are still open: those told to close have not yet.
    bool overfull(std::size_t slack);

    // A connection has ended (`evicted`: closed for a new one); once few are left after a burst, the memory
    // it left is given back.
    void remove(bool evicted);

    // A connection told to close for a new one stays open: it left its idle wait, or had ended already.
    void eviction_declined();

    // Every session learns that the server drains; none is admitted after this.
    std::vector<std::shared_ptr<Session>> begin_drain();

    std::vector<std::shared_ptr<Session>> live();

    const McpRouterState state;
    const ServerOptions options;
    boost::asio::io_context& io;  // each connection gets a strand of its own on it
    const std::shared_ptr<async::Slot<>> all_closed = async::Slot<>::make();

private:
    std::vector<std::shared_ptr<Session>> live_locked();
    std::shared_ptr<Session> make_room_locked();
    std::shared_ptr<Session> longest_writer_without_token_locked();
    void evict(std::shared_ptr<Session> victim);

    std::mutex mutex_;
    std::vector<std::weak_ptr<Session>> sessions_;
    std::size_t open_ = 0;
    std::size_t closing_ = 0;  // of those open, the ones told to close for a new one
    std::size_t writers_without_token_ = 0;
    std::size_t peak_ = 0;     // the most connections open at once since memory was last given back
    bool burst_tail_ = false;  // memory was given back after a burst whose last connections are still open
    bool idle_tail_ = false;   // given back again when nearly idle; once more when the last one closes
    bool draining_ = false;
};

}  // namespace qv::mcp
