// mcp/session.hpp — one connection of the server: requests one after the other while the client keeps it
// alive. A head has a short deadline and is judged before its body is read: a caller the route refuses,
// or a declared length over the limit, is answered without a byte of the body kept. An answer whose
// reader takes nothing of it for a while is abandoned: for a few seconds when the connection never showed
// the token, for half a minute when it did (the person's own client may read a large answer slowly). To make room for a
// new connection, one that never showed the token can be closed whatever it is doing; one that did, only while it waits
// for a request.
#pragma once
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "mcp/http_types.hpp"
#include "mcp/router.hpp"

namespace qv::mcp {

class ServerCore;

class Session : public std::enable_shared_from_this<Session> {
public:
    using Clock = std::chrono::steady_clock;

    Session(boost::asio::ip::tcp::socket socket, std::shared_ptr<ServerCore> core);

    boost::asio::any_io_executor executor() { return socket_.get_executor(); }

    boost::asio::awaitable<void> run();

    // From any thread: since when the connection has waited for a request's head (or lingered after a
    // refusal); none while a body is read, a request handled or an answer written.
    std::optional<Clock::time_point> idle_since() const;
    // From any thread: whether a request on it has shown the token; since when it writes an answer (none
    // while it does not).
    bool shown_token() const { return shown_token_.load(); }
    std::optional<Clock::time_point> writing_since() const;
    // From any thread: whether it was already told to close for a new connection (and has not declined).
    bool eviction_pending() const { return eviction_pending_.load(); }
    void mark_eviction_pending() { eviction_pending_.store(true); }

    // The rest run on the session's executor.
    // Closes the connection when the wait under way has run past its deadline (the server's sweeper asks);
    // an answer being written first gets its limit again if its reader has taken more of it since.
    void close_if_late(Clock::time_point now);
    // An idle connection closes at once; one whose request is arriving gets a moment to finish it; one
    // being answered closes after its answer.
    void drain();
    // Closes the connection for a new one: at once if it never showed the token, else unless it has left
    // its idle wait meanwhile.
    void evict();

private:
    enum class Phase { Idle, Head, Body, Handling, Writing, Lingering };

    void enter(Phase phase, std::optional<std::chrono::milliseconds> limit);
    void note(const std::expected<HeadVerdict, McpAnswer>& verdict);
    void note_progress(Clock::time_point now);
    boost::asio::awaitable<McpAnswer> answer_request(McpRequest request);
    boost::asio::awaitable<void> client_gone();
    boost::asio::awaitable<bool> write(McpAnswer answer, unsigned version, bool keep_alive, bool head);
    boost::asio::awaitable<void> refuse(McpAnswer answer);
    boost::asio::awaitable<void> linger();
    void close();

    boost::asio::ip::tcp::socket socket_;
    std::shared_ptr<ServerCore> core_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    Phase phase_ = Phase::Head;
    Clock::time_point deadline_{};  // of the wait under way; none while a request is handled
    bool draining_ = false;
    std::atomic<Clock::rep> idle_since_{0};  // 0: not idle
    std::atomic<bool> eviction_pending_{false};
    std::atomic<bool> shown_token_{false};
    bool ended_ = false;                        // run() is over
    bool evicted_ = false;                      // closed for a new connection
    std::atomic<Clock::rep> writing_since_{0};  // 0: not writing
    std::chrono::milliseconds stall_limit_{};   // of the answer being written
    std::uint64_t handed_ = 0;                  // bytes written on the connection, given to the kernel
    std::uint64_t taken_ = 0;                   // of those, what the reader's side had taken at the last look
};

}  // namespace qv::mcp
