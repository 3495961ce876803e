#include "mcp/server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "core/async/runtime.hpp"
#include "mcp/router.hpp"

namespace qv::mcp {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
using Clock = std::chrono::steady_clock;

// What a refused request may still send is read and dropped for a moment before the connection closes,
// so the client reads the refusal instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = std::size_t{16} << 20;

class Session;

// What the sessions of one server share: the router's state, the options, and the count of open
// connections that the end of a drain waits for.
class ServerCore {
public:
    ServerCore(McpRouterState router_state, ServerOptions server_options, asio::io_context& context)
        : state(std::move(router_state)), options(std::move(server_options)), io(context) {}

    // False once draining: the connection is closed at once.
    bool add(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(mutex_);
        if (draining_) return false;
        std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
        sessions_.push_back(session);
        ++open_;
        return true;
    }

    void remove() {
        std::lock_guard lock(mutex_);
        --open_;
        if (draining_ && open_ == 0) all_closed->send();
    }

    // Every session learns that the server drains; none is accepted after this.
    std::vector<std::shared_ptr<Session>> begin_drain() {
        std::lock_guard lock(mutex_);
        draining_ = true;
        if (open_ == 0) all_closed->send();
        return live_locked();
    }

    std::vector<std::shared_ptr<Session>> live() {
        std::lock_guard lock(mutex_);
        return live_locked();
    }

    const McpRouterState state;
    const ServerOptions options;
    asio::io_context& io;  // each connection gets a strand of its own on it
    const std::shared_ptr<async::Slot<>> all_closed = async::Slot<>::make();

private:
    std::vector<std::shared_ptr<Session>> live_locked() {
        std::vector<std::shared_ptr<Session>> live;
        for (const auto& weak : sessions_)
            if (auto session = weak.lock()) live.push_back(std::move(session));
        return live;
    }

    std::mutex mutex_;
    std::vector<std::weak_ptr<Session>> sessions_;
    std::size_t open_ = 0;
    bool draining_ = false;
};

McpRequest to_request(bhttp::request<bhttp::string_body>&& message) {
    McpRequest request;
    request.method = std::string(message.method_string());
    const std::string_view target(message.target().data(), message.target().size());
    const auto question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    request.body = std::move(message.body());
    request.headers = std::move(static_cast<Headers&>(message));
    return request;
}

bool expects_continue(const bhttp::request_parser<bhttp::string_body>& parser) {
    auto found = parser.get().find(bhttp::field::expect);
    if (found == parser.get().end()) return false;
    return beast::iequals(found->value(), "100-continue");
}

// One connection: requests one after the other while the client keeps it alive.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<ServerCore> core)
        : socket_(std::move(socket)), core_(std::move(core)) {}

    asio::any_io_executor executor() { return socket_.get_executor(); }

    // Closes the connection when the read or write under way has run past its deadline (runs on the
    // session's executor; the server's sweeper asks).
    void close_if_late(Clock::time_point now) {
        if (deadline_ != Clock::time_point{} && now > deadline_) close();
    }

    asio::awaitable<void> run() {
        auto self = shared_from_this();
        // However the session ends, the drain stops waiting for it.
        struct Leave {
            ServerCore& core;
            ~Leave() { core.remove(); }
        } leave{*core_};
        const auto& options = core_->options;
        for (;;) {
            if (draining_) break;
            phase_ = Phase::Reading;
            parser_.emplace();
            parser_->header_limit(static_cast<std::uint32_t>(options.header_limit));
            parser_->body_limit(options.body_limit);
            deadline_ = Clock::now() + options.read_deadline;
            auto [head_error, head_bytes] = co_await bhttp::async_read_header(socket_, buffer_, *parser_, use_tuple);
            if (head_error) {
                co_await refuse_after(head_error);
                break;
            }
            if (!parser_->is_done()) {
                if (expects_continue(*parser_)) {
                    bhttp::response<bhttp::empty_body> interim{bhttp::status::continue_, parser_->get().version()};
                    auto [continue_error, continue_bytes] = co_await bhttp::async_write(socket_, interim, use_tuple);
                    if (continue_error) break;
                }
                auto [body_error, body_bytes] = co_await bhttp::async_read(socket_, buffer_, *parser_, use_tuple);
                if (body_error) {
                    co_await refuse_after(body_error);
                    break;
                }
            }
            deadline_ = {};
            phase_ = Phase::Handling;
            auto message = parser_->release();
            const bool head = message.method() == bhttp::verb::head;
            const unsigned version = message.version();
            bool keep_alive = message.keep_alive();
            auto answered = co_await (answer_request(to_request(std::move(message))) || client_gone());
            if (answered.index() == 1) break;  // the client went away: its call was abandoned
            McpAnswer answer = std::get<0>(std::move(answered));
            keep_alive = keep_alive && !draining_;
            if (!co_await write(std::move(answer), version, keep_alive, head) || !keep_alive) break;
        }
        close();
    }

    // Runs on the session's executor. An idle connection closes at once; one whose request is arriving
    // gets a moment to finish it; one being answered closes after its answer.
    void drain() {
        draining_ = true;
        if (phase_ != Phase::Reading) return;
        const bool idle = buffer_.size() == 0 && !(parser_ && parser_->got_some());
        if (idle) return close();
        auto timer = std::make_shared<asio::steady_timer>(executor(), core_->options.drain_grace);
        timer->async_wait([self = shared_from_this(), timer](const boost::system::error_code& error) {
            if (!error && self->phase_ == Phase::Reading) self->close();
        });
    }

private:
    enum class Phase { Reading, Handling };

    // The router's answer; a handler that throws gets an empty 500, and the server goes on.
    asio::awaitable<McpAnswer> answer_request(McpRequest request) {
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
    asio::awaitable<void> client_gone() {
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

    asio::awaitable<bool> write(McpAnswer answer, unsigned version, bool keep_alive, bool head) {
        bhttp::response<bhttp::string_body> response{bhttp::status::ok, version};
        response.result(answer.status);
        for (auto& [name, value] : answer.headers)
            response.set(name, value);
        if (!answer.content_type.empty()) response.set(bhttp::field::content_type, answer.content_type);
        response.body() = std::move(answer.body);
        response.keep_alive(keep_alive);
        response.prepare_payload();
        if (head) response.body().clear();  // the length stays that of the GET answer
        deadline_ = Clock::now() + core_->options.write_deadline;
        auto [error, bytes] = co_await bhttp::async_write(socket_, response, use_tuple);
        deadline_ = {};
        co_return !error;
    }

    // A request that cannot be read whole: the refusal for what was wrong with it, if anything.
    asio::awaitable<void> refuse_after(const boost::system::error_code& error) {
        unsigned status = 0;
        std::string reason;
        if (error == bhttp::error::body_limit) {
            status = 413;
            reason = "the request body is larger than 2 MiB";
        } else if (error == bhttp::error::header_limit) {
            status = 431;
            reason = "the request head is too large";
        } else if (error.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
                   error != bhttp::error::end_of_stream && error != bhttp::error::partial_message) {
            status = 400;
            reason = "the request is not valid HTTP/1.1";
        }
        if (status == 0) co_return;  // the connection ended or timed out: nobody to answer
        phase_ = Phase::Handling;
        if (!co_await write(text_answer(status, std::move(reason)), 11, false, false)) co_return;
        // Read and drop what the client still sends, then close.
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        deadline_ = Clock::now() + kLingerTime;
        std::vector<char> scratch(64 * 1024);
        std::size_t dropped = buffer_.size();
        while (dropped < kLingerBytes) {
            auto [read_error, bytes] = co_await socket_.async_read_some(asio::buffer(scratch), use_tuple);
            if (read_error) break;
            dropped += bytes;
        }
    }

    void close() {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    Clock::time_point deadline_{};  // of the read or write under way; none while a request is handled
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::shared_ptr<ServerCore> core_;
    Phase phase_ = Phase::Reading;
    bool draining_ = false;
};

// Errors of accept that pass: the next connection may well be taken.
bool is_passing(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED || error == EPROTO ||
           error == EPERM;
}
// Errors that run out of something: wait a moment, then go on.
bool is_exhaustion(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

asio::awaitable<void> accept_loop(std::shared_ptr<tcp::acceptor> listener, std::shared_ptr<ServerCore> core,
                                  std::shared_ptr<async::Slot<boost::system::error_code>> ended) {
    for (;;) {
        auto [wait_error] = co_await listener->async_wait(tcp::acceptor::wait_read, use_tuple);
        if (wait_error) {
            ended->send(wait_error);
            co_return;
        }
        // accept4 makes the connection close-on-exec in the same step.
        const int fd = ::accept4(listener->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (is_passing(error)) continue;
            if (is_exhaustion(error)) {
                asio::steady_timer pause(listener->get_executor(), std::chrono::milliseconds(100));
                co_await pause.async_wait(use_tuple);
                continue;
            }
            ended->send(boost::system::error_code(error, boost::system::system_category()));
            co_return;
        }
        tcp::socket socket(asio::make_strand(core->io));
        boost::system::error_code assign_error;
        socket.assign(tcp::v4(), fd, assign_error);
        if (assign_error) {
            ::close(fd);
            continue;
        }
        auto session = std::make_shared<Session>(std::move(socket), core);
        if (!core->add(session)) continue;
        asio::co_spawn(session->executor(), session->run(), asio::detached);
    }
}

// Closes the connections whose read or write has run past its deadline: one timer for the whole server
// instead of one per request.
asio::awaitable<void> sweep_deadlines(std::shared_ptr<ServerCore> core) {
    const auto every = std::clamp(std::min(core->options.read_deadline, core->options.write_deadline) / 4,
                                  std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!core->all_closed->finished()) {
        timer.expires_after(every);
        co_await timer.async_wait(use_tuple);
        const auto now = Clock::now();
        for (const auto& session : core->live())
            asio::dispatch(session->executor(), [session, now] { session->close_if_late(now); });
    }
}

asio::awaitable<void> wait_for_stop(std::shared_ptr<async::Slot<>> stop,
                                    std::shared_ptr<async::Slot<boost::system::error_code>> ended) {
    co_await stop->receive();
    ended->send(boost::system::error_code());
}

}  // namespace

Result<tcp::acceptor> bind_loopback_listener(const asio::any_io_executor& executor, std::uint16_t port) {
    tcp::acceptor listener(executor);
    // The socket is made close-on-exec in the same step as it is made, so no child process inherits it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(boost::system::error_code(errno, boost::system::system_category()).message());
    boost::system::error_code error;
    listener.assign(tcp::v4(), fd, error);
    if (error) {
        ::close(fd);
        return fail(error.message());
    }
    // Address reuse lets a restart bind while the old connections wait out their close; the port is
    // never shared (no SO_REUSEPORT), so a port another program holds stays taken.
    listener.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) listener.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    if (!error) listener.listen(asio::socket_base::max_listen_connections, error);
    if (error) return fail(error.message());
    return listener;
}

asio::awaitable<boost::system::error_code> serve_mcp(tcp::acceptor listener, McpRouterState state,
                                                     std::shared_ptr<async::Slot<>> stop, ServerOptions options) {
    const auto executor = co_await asio::this_coro::executor;
    auto& io = async::io_of(executor);
    auto core = std::make_shared<ServerCore>(std::move(state), std::move(options), io);
    auto ended = async::Slot<boost::system::error_code>::make();
    auto shared_listener = std::make_shared<tcp::acceptor>(std::move(listener));
    if (core->options.on_listening) core->options.on_listening(*shared_listener);
    asio::co_spawn(executor, accept_loop(shared_listener, core, ended), asio::detached);
    asio::co_spawn(executor, wait_for_stop(stop, ended), asio::detached);
    asio::co_spawn(executor, sweep_deadlines(core), asio::detached);

    const std::optional<boost::system::error_code> outcome = co_await ended->receive();
    boost::system::error_code ignored;
    shared_listener->close(ignored);
    for (const auto& session : core->begin_drain())
        asio::dispatch(session->executor(), [session] { session->drain(); });
    co_await core->all_closed->receive();
    const boost::system::error_code error = outcome.value_or(boost::system::error_code());
    co_return error == asio::error::operation_aborted ? boost::system::error_code() : error;
}

}  // namespace qv::mcp
