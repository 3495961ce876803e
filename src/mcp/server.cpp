#include "mcp/server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <utility>
#include <vector>

#include "core/async/runtime.hpp"
#include "mcp/server_core.hpp"
#include "mcp/session.hpp"

namespace qv::mcp {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Errors of accept that pass: the next connection may well be taken.
bool is_passing(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED || error == EPROTO ||
           error == EPERM;
}
// Errors that run out of something: wait a moment, then go on.
bool is_exhaustion(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

boost::system::error_code last_system_error() {
    return {errno, boost::system::system_category()};
}

// Up to this many connections are taken from the backlog at each turn of the threads, so a new one does
// not wait there behind a flood's hundreds, one turn each, while the sessions keep the threads busy.
constexpr int kAcceptBatch = 32;
// While the connections told to close for new ones have not yet closed, up to a quarter of the cap more
// may be open; past that the next ones wait in the backlog a moment.
std::size_t closing_slack(const ServerCore& core) {
    return core.options.max_connections / 4;
}

// Takes one connection from the backlog and starts its session: the error of accept when there was none
// to take or it failed (0 when one was taken, or refused for the cap).
int accept_one(tcp::acceptor& listener, tcp protocol, const std::shared_ptr<ServerCore>& core) {
    // accept4 makes the connection close-on-exec in the same step.
    const int fd = ::accept4(listener.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return errno;
    tcp::socket socket(asio::make_strand(core->io));
    boost::system::error_code assign_error;
    socket.assign(protocol, fd, assign_error);
    if (assign_error) {
        ::close(fd);
        return 0;
    }
    auto session = std::make_shared<Session>(std::move(socket), core);
    if (!core->admit(session)) return 0;  // the socket closes with the session
    asio::co_spawn(session->executor(), session->run(), asio::detached);
    return 0;
}

asio::awaitable<void> accept_loop(std::shared_ptr<tcp::acceptor> listener, tcp protocol,
                                  std::shared_ptr<ServerCore> core,
                                  std::shared_ptr<async::Slot<boost::system::error_code>> ended) {
    for (;;) {
        auto [wait_error] = co_await listener->async_wait(tcp::acceptor::wait_read, use_tuple);
        if (wait_error) {
            ended->send(wait_error);
            co_return;
        }
        int error = 0;
        bool full = core->overfull(closing_slack(*core));
        for (int taken = 0; taken < kAcceptBatch && error == 0 && !full; ++taken) {
            error = accept_one(*listener, protocol, core);
            full = core->overfull(closing_slack(*core));
        }
        if (error == 0 && full) {
            // The connections closing to make room have not closed yet: the next ones wait in the backlog.
            asio::steady_timer pause(listener->get_executor(), std::chrono::milliseconds(1));
            co_await pause.async_wait(use_tuple);
            continue;
        }
        if (error == 0 || is_passing(error)) continue;
        if (is_exhaustion(error)) {
            asio::steady_timer pause(listener->get_executor(), std::chrono::milliseconds(100));
            co_await pause.async_wait(use_tuple);
            continue;
        }
        ended->send(boost::system::error_code(error, boost::system::system_category()));
        co_return;
    }
}

// Closes the connections whose wait has run past its deadline: one timer for the whole server instead
// of one per request.
asio::awaitable<void> sweep_deadlines(std::shared_ptr<ServerCore> core) {
    const auto& options = core->options;
    const auto shortest = std::min({options.head_deadline, options.idle_deadline, options.body_deadline,
                                    options.write_deadline, options.token_write_deadline});
    const auto every = std::clamp(shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (!core->all_closed->finished()) {
        timer.expires_after(every);
        co_await timer.async_wait(use_tuple);
        const auto now = Session::Clock::now();
        for (const auto& session : core->live())
            asio::dispatch(session->executor(), [session, now] { session->close_if_late(now); });
    }
}

asio::awaitable<void> wait_for_stop(std::shared_ptr<async::Slot<>> stop,
                                    std::shared_ptr<async::Slot<boost::system::error_code>> ended) {
    co_await stop->receive();
    ended->send(boost::system::error_code());
}

// A listener on `address`, made close-on-exec in the same step as its socket, so no child process
// inherits it. Address reuse lets a restart bind while the old connections wait out their close; the
// port is never shared (no SO_REUSEPORT), so a port another program holds stays taken.
std::expected<tcp::acceptor, boost::system::error_code> bind_listener(const asio::any_io_executor& executor,
                                                                      const tcp::endpoint& address) {
    tcp::acceptor listener(executor);
    const int fd = ::socket(address.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(last_system_error());
    boost::system::error_code error;
    listener.assign(address.protocol(), fd, error);
    if (error) {
        ::close(fd);
        return std::unexpected(error);
    }
    if (address.protocol() == tcp::v6()) listener.set_option(asio::ip::v6_only(true), error);
    if (!error) listener.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) listener.bind(address, error);
    if (!error) listener.listen(asio::socket_base::max_listen_connections, error);
    if (error) return std::unexpected(error);
    return listener;
}

// A machine without an IPv6 loopback: nobody can listen on [::1], so there is nothing to hold.
bool no_ipv6_loopback(const boost::system::error_code& error) {
    return error == boost::system::errc::address_family_not_supported ||
           error == boost::system::errc::address_not_available;
}

}  // namespace

std::expected<LoopbackListeners, BindFailure> bind_loopback_listeners(const asio::any_io_executor& executor,
                                                                      std::uint16_t port) {
    auto v4 = bind_listener(executor, tcp::endpoint(asio::ip::address_v4::loopback(), port));
    if (!v4) return std::unexpected(BindFailure{"127.0.0.1", v4.error().message()});
    // A client that reaches "localhost" by [::1] must find this server there, not another program.
    auto v6 = bind_listener(executor, tcp::endpoint(asio::ip::address_v6::loopback(), port));
    if (!v6 && !no_ipv6_loopback(v6.error())) return std::unexpected(BindFailure{"[::1]", v6.error().message()});
    LoopbackListeners listeners{std::move(*v4), std::nullopt};
    if (v6) listeners.v6.emplace(std::move(*v6));
    return listeners;
}

asio::awaitable<boost::system::error_code> serve_mcp(LoopbackListeners listeners, McpRouterState state,
                                                     std::shared_ptr<async::Slot<>> stop, ServerOptions options) {
    const auto executor = co_await asio::this_coro::executor;
    auto& io = async::io_of(executor);
    auto core = std::make_shared<ServerCore>(std::move(state), std::move(options), io);
    auto ended = async::Slot<boost::system::error_code>::make();
    std::vector<std::pair<std::shared_ptr<tcp::acceptor>, tcp>> bound;
    bound.emplace_back(std::make_shared<tcp::acceptor>(std::move(listeners.v4)), tcp::v4());
    if (listeners.v6) bound.emplace_back(std::make_shared<tcp::acceptor>(std::move(*listeners.v6)), tcp::v6());
    for (const auto& [listener, protocol] : bound) {
        if (core->options.on_listening) core->options.on_listening(*listener);
        asio::co_spawn(executor, accept_loop(listener, protocol, core, ended), asio::detached);
    }
    asio::co_spawn(executor, wait_for_stop(stop, ended), asio::detached);
    asio::co_spawn(executor, sweep_deadlines(core), asio::detached);

    const std::optional<boost::system::error_code> outcome = co_await ended->receive();
    for (const auto& [listener, protocol] : bound) {
        boost::system::error_code ignored;
        listener->close(ignored);
    }
    for (const auto& session : core->begin_drain())
        asio::dispatch(session->executor(), [session] { session->drain(); });
    co_await core->all_closed->receive();
    const boost::system::error_code error = outcome.value_or(boost::system::error_code());
    co_return error == asio::error::operation_aborted ? boost::system::error_code() : error;
}

}  // namespace qv::mcp
