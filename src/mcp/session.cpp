#include "mcp/session.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>

#include "mcp/router.hpp"
#include "mcp/server_core.hpp"

namespace qv::mcp {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// What a refused request may still send is read and dropped for a moment before the connection closes,
// so the client reads the refusal instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = std::size_t{16} << 20;
constexpr std::size_t kLingerChunk = 8 * 1024;
// A kept-alive connection keeps at most this much buffer while it waits; a larger one is given back.
constexpr std::size_t kKeptBuffer = 16 * 1024;
// What an idle connection reads at least when its next request begins.
constexpr std::size_t kIdleRead = 1024;

bool expects_continue(const bhttp::request_parser<bhttp::string_body>& parser) {
    auto found = parser.get().find(bhttp::field::expect);
    if (found == parser.get().end()) return false;
    return beast::iequals(found->value(), "100-continue");
}

}  // namespace

Session::Session(tcp::socket socket, std::shared_ptr<ServerCore> core)
    : socket_(std::move(socket)), core_(std::move(core)) {
    enter(Phase::Head, core_->options.head_deadline);
}

namespace {

std::optional<Session::Clock::time_point> time_of(Session::Clock::rep since) {
    if (since == 0) return std::nullopt;
    return Session::Clock::time_point(Session::Clock::duration(since));
}

Session::Clock::rep stamp_of(Session::Clock::time_point when) {
    return std::max<Session::Clock::rep>(when.time_since_epoch().count(), 1);
}

}  // namespace

std::optional<Session::Clock::time_point> Session::idle_since() const {
    return time_of(idle_since_.load());
}

std::optional<Session::Clock::time_point> Session::writing_since() const {
    return time_of(writing_since_.load());
}

void Session::note(const std::expected<HeadVerdict, McpAnswer>& verdict) {
    if (verdict && verdict->shows_token) shown_token_.store(true);
}

void Session::enter(Phase phase, std::optional<std::chrono::milliseconds> limit) {
    phase_ = phase;
    const auto now = Clock::now();
    deadline_ = limit ? now + *limit : Clock::time_point{};
    const bool idle = phase == Phase::Idle || phase == Phase::Head || phase == Phase::Lingering;
    idle_since_.store(idle ? stamp_of(now) : 0);
}

asio::awaitable<void> Session::run() {
    auto self = shared_from_this();
    // However the session ends, the drain stops waiting for it.
    struct Leave {
        Session& session;
        ~Leave() {
            session.ended_ = true;
            session.core_->remove(session.evicted_);
        }
    } leave{*this};
    const auto& options = core_->options;
    for (bool first = true;; first = false) {
        if (draining_) break;
        if (!first) {
            if (buffer_.size() == 0) {
                // A kept-alive connection waits for the first bytes of its next request. They are read
                // into the buffer it keeps: a wait for readiness alone costs the reactor a re-arm
                // (a system call) per request.
                enter(Phase::Idle, options.idle_deadline);
                const std::size_t room = std::clamp(buffer_.capacity(), kIdleRead, kKeptBuffer);
                auto [read_error, bytes] = co_await socket_.async_read_some(buffer_.prepare(room), use_tuple);
                if (read_error || draining_) break;
                buffer_.commit(bytes);
            }
            enter(Phase::Head, options.head_deadline);
        }
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(options.header_limit));
        parser_->body_limit(options.body_limit);
        auto [head_error, head_bytes] = co_await bhttp::async_read_header(socket_, buffer_, *parser_, use_tuple);
        if (head_error) {
            std::optional<McpAnswer> refusal = refusal_for_read_error(head_error);
            if (refusal) co_await refuse(std::move(*refusal));
            break;
        }
        // The body is read only for a caller its route takes, and only for a route that takes one. A whole
        // request that is refused gets its refusal at once, on the kept-alive connection, as the router
        // would answer it (a router of the server's options answers every whole request itself).
        const bool whole = parser_->is_done();
        bool skipped_body = false;
        if (!whole) {
            std::expected<HeadVerdict, McpAnswer> verdict = judge_request_head(core_->state, head_of(parser_->get()));
            note(verdict);
            if (!verdict) {
                McpAnswer refusal = std::move(verdict.error());
                co_await refuse(std::move(refusal));
                break;
            }
            skipped_body = verdict->body == BodyUse::Skip;
        }
        if (!skipped_body && !parser_->is_done()) {
            enter(Phase::Body, options.body_deadline);
            if (expects_continue(*parser_)) {
                bhttp::response<bhttp::empty_body> interim{bhttp::status::continue_, parser_->get().version()};
                auto [continue_error, continue_bytes] = co_await bhttp::async_write(socket_, interim, use_tuple);
                if (continue_error) break;
                handed_ += continue_bytes;
            }
            auto [body_error, body_bytes] = co_await bhttp::async_read(socket_, buffer_, *parser_, use_tuple);
            if (body_error) {
                std::optional<McpAnswer> refusal = refusal_for_read_error(body_error);
                if (refusal) co_await refuse(std::move(*refusal));
                break;
            }
        }
        enter(Phase::Handling, std::nullopt);
        auto message = parser_->release();
        parser_.reset();
        const bool head = message.method() == bhttp::verb::head;
        const unsigned version = message.version();
        bool keep_alive = message.keep_alive() && !skipped_body;
        // The request's headers and body move out of the message; a whole request is judged on them.
        McpRequest request = request_of(std::move(message));
        std::optional<McpAnswer> refused;
        if (whole) {
            std::expected<HeadVerdict, McpAnswer> verdict = judge_request_head(core_->state, request);
            note(verdict);
            if (!verdict && !options.router) refused = std::move(verdict.error());
        }
        McpAnswer answer;
        if (refused) {
            answer = std::move(*refused);
        } else {
            // Made before the co_await: g++ 12 destroys the temporaries of a co_await expression twice.
            auto answering = answer_request(std::move(request));
            auto gone = client_gone();
            auto either = std::move(answering) || std::move(gone);
            auto answered = co_await std::move(either);
            if (answered.index() == 1) break;  // the client went away: its call was abandoned
            answer = std::get<0>(std::move(answered));
        }
        keep_alive = keep_alive && !draining_;
        const bool written = co_await write(std::move(answer), version, keep_alive, head);
        if (!written) break;
        if (skipped_body) co_await linger();
        if (!keep_alive) break;
        if (buffer_.size() == 0 && buffer_.capacity() > kKeptBuffer) buffer_.shrink_to_fit();
    }
    close();
}

void Session::close_if_late(Clock::time_point now) {
    if (phase_ == Phase::Writing) note_progress(now);
    if (deadline_ != Clock::time_point{} && now > deadline_) close();
}

// What the reader's side has taken is what was given to the kernel less what the kernel still holds
// (not sent, or not acknowledged). A write completes only once a good part of the send buffer is free
// again, megabytes a slow reader takes many seconds over; the queue shows each part the reader's side
// takes as it takes it.
void Session::note_progress(Clock::time_point now) {
    int held = 0;
    if (::ioctl(socket_.native_handle(), SIOCOUTQ, &held) != 0 || held < 0) return;
    const std::uint64_t taken = handed_ - std::min<std::uint64_t>(handed_, static_cast<std::uint64_t>(held));
    if (taken <= taken_) return;
    taken_ = taken;
    deadline_ = now + stall_limit_;
}

void Session::drain() {
    draining_ = true;
    switch (phase_) {
        case Phase::Idle:
        case Phase::Lingering:
            return close();
        case Phase::Head:
            if (buffer_.size() == 0 && !(parser_ && parser_->got_some())) return close();
            break;
        case Phase::Body:
            break;
        case Phase::Handling:
        case Phase::Writing:
            return;
    }
    auto timer = std::make_shared<asio::steady_timer>(executor(), core_->options.drain_grace);
    timer->async_wait([self = shared_from_this(), timer](const boost::system::error_code& error) {
        if (!error && (self->phase_ == Phase::Head || self->phase_ == Phase::Body)) self->close();
    });
}

void Session::evict() {
    const bool closes =
        !shown_token_.load() || phase_ == Phase::Idle || phase_ == Phase::Head || phase_ == Phase::Lingering;
    if (ended_ || !closes) {
        eviction_pending_.store(false);
        return core_->eviction_declined();
    }
    // Still marked while it ends, so that it is not chosen again.
    evicted_ = true;
    close();
}

// The router's answer; a handler that throws gets an empty 500, and the server goes on.
asio::awaitable<McpAnswer> Session::answer_request(McpRequest request) {
    try {
        if (core_->options.router) co_return co_await core_->options.router(core_->state, std::move(request));
        co_return co_await route_mcp_request(core_->state, std::move(request));
    } catch (...) {
    }
    co_return empty_answer(500);
}

// Completes when the client closes its end or resets the connection while its request is handled,
// which abandons the handling (and the remote work of a tool call). A next request that arrives
// meanwhile stays unread for the next turn, and the watch waits on until it is cancelled.
asio::awaitable<void> Session::client_gone() {
    for (;;) {
        auto [error] = co_await socket_.async_wait(tcp::socket::wait_read, use_tuple);
        if (error) co_return;  // cancelled once the answer is ready, or the socket failed
        char byte = 0;
        const ssize_t peeked = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) break;
        if (peeked == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) co_return;
    }
    asio::steady_timer forever(socket_.get_executor(), asio::steady_timer::time_point::max());
    co_await forever.async_wait(use_tuple);
}

asio::awaitable<bool> Session::write(McpAnswer answer, unsigned version, bool keep_alive, bool head) {
    bhttp::response<bhttp::string_body> response{bhttp::status::ok, version};
    response.result(answer.status);
    for (auto& [name, value] : answer.headers)
        response.set(name, value);
    if (!answer.content_type.empty()) response.set(bhttp::field::content_type, answer.content_type);
    response.body() = std::move(answer.body);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    if (head) response.body().clear();  // the length stays that of the GET answer
    // The person's own client may read a large answer slowly; a caller without the token may not hold
    // the server's memory for long.
    stall_limit_ = shown_token_.load() ? core_->options.token_write_deadline : core_->options.write_deadline;
    enter(Phase::Writing, stall_limit_);
    writing_since_.store(stamp_of(Clock::now()));
    const bool counted = !shown_token_.load();
    if (counted) core_->begin_write_without_token();
    // Written as the reader takes it: each time it takes some, the answer gets the stall limit again.
    bhttp::response_serializer<bhttp::string_body> serializer(response);
    bool written = true;
    while (!serializer.is_done()) {
        auto [error, bytes] = co_await bhttp::async_write_some(socket_, serializer, use_tuple);
        if (error) {
            written = false;
            break;
        }
        handed_ += bytes;
        deadline_ = Clock::now() + stall_limit_;
    }
    deadline_ = {};
    writing_since_.store(0);
    if (counted) core_->end_write_without_token();
    co_return written;
}

// Answers a request that is not read to its end, then drops what the client still sends.
asio::awaitable<void> Session::refuse(McpAnswer answer) {
    const bool written = co_await write(std::move(answer), 11, false, false);
    if (written) co_await linger();
}

// Reads and drops what the client still sends for a moment (through a small buffer: nothing of it is
// kept), then the connection closes.
asio::awaitable<void> Session::linger() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    enter(Phase::Lingering, std::chrono::duration_cast<std::chrono::milliseconds>(kLingerTime));
    std::size_t dropped = buffer_.size();
    buffer_.clear();
    buffer_.shrink_to_fit();
    std::array<char, kLingerChunk> scratch;
    while (dropped < kLingerBytes) {
        auto [read_error, bytes] = co_await socket_.async_read_some(asio::buffer(scratch), use_tuple);
        if (read_error) break;
        dropped += bytes;
    }
}

void Session::close() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

}  // namespace qv::mcp
