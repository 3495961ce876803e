// The MCP server's guard path under load: requests to /mcp without a token, each refused with the 401
// answer, from our server against a minimal Beast server that answers every request with the same
// fixed 401 body, in one run (wrk on loopback, fixed threads and connections). Prints each one's rate
// and p99 latency, and our rate over the minimal one's (target: at least 0.8).
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/async/runtime.hpp"
#include "mcp/access.hpp"
#include "mcp/lifecycle.hpp"
#include "support/goals.hpp"
#include "support/idle_mcp_backend.hpp"
#include "support/wrk.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
// With this token a co_await gives back the error code and the result as a tuple instead of
// throwing, so the loops below end on an ordinary test when a peer closes or the acceptor stops.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The minimal server: one fixed answer for every request, kept-alive connections, as many threads as
// the program's io_context has.
asio::awaitable<void> minimal_session(tcp::socket socket, std::string body) {
    beast::tcp_stream stream(std::move(socket));
    // The buffer outlives the single request: a read may take in bytes of the next request on the
    // same connection, and they must still be there for the next async_read.
    beast::flat_buffer buffer;
    for (;;) {
        // A new message each time round, so no header or body of the previous request carries over
        // into this one.
        http::request<http::string_body> request;
        auto [read_error, read] = co_await http::async_read(stream, buffer, request, use_tuple);
        if (read_error) break;
        http::response<http::string_body> response{http::status::unauthorized, request.version()};
        response.set(http::field::content_type, "application/json");
        response.body() = body;
        response.keep_alive(request.keep_alive());
        // Sets Content-Length from the body, so it has to come after the body is assigned; without
        // the length a client could not tell where a kept-alive answer ends.
        response.prepare_payload();
        auto [write_error, written] = co_await http::async_write(stream, response, use_tuple);
        if (write_error || !request.keep_alive()) break;
    }
    // The peer may already have gone, which makes the shutdown fail; that is a normal end of a
    // session, so the error is dropped.
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// The acceptor and the io_context are held by reference across every suspension, so the caller has
// to keep both alive while the loop can still run. The body is held by value and copied into each
// session.
asio::awaitable<void> minimal_accept(tcp::acceptor& acceptor, asio::io_context& io, std::string body) {
    for (;;) {
        // Two threads run this io_context, so each accepted socket gets a strand of its own: the
        // steps of one session never overlap, while different sessions can run in parallel.
        auto [error, socket] = co_await acceptor.async_accept(asio::make_strand(io), use_tuple);
        if (error) co_return;
        asio::co_spawn(socket.get_executor(), minimal_session(std::move(socket), body), asio::detached);
    }
}

void report(const char* name, const qv::bench::WrkRun& run) {
    std::printf("%-26s %12.0f requests/s   p99 %8.3f ms\n", name, run.requests_per_second, run.p99_ms);
}

}  // namespace

int main() {
    // The same body our guard sends.
    qv::mcp::McpRouterState probe;
    probe.token = std::make_shared<const std::string>("qvt_bench");
    // error() is read without a test first, so this line depends on the check refusing a call that
    // carries nothing but the probe. Taking the body from the check keeps both servers' answers
    // the same size if its text changes.
    const std::string body = qv::mcp::check_bearer_token(probe, {}, std::nullopt, std::nullopt).error().body;

    asio::io_context minimal_io;
    // Port 0 lets the system choose a free port, read back below. The constructor also binds and
    // listens, so early connections queue until the accept loop runs.
    tcp::acceptor acceptor(minimal_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const auto minimal_port = acceptor.local_endpoint().port();
    // The accept loop is spawned before the threads start, because run() returns at once on an
    // io_context that has no work.
    asio::co_spawn(minimal_io, minimal_accept(acceptor, minimal_io, body), asio::detached);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] { minimal_io.run(); });

    auto state = std::make_shared<qv::mcp::McpState>();
    std::uint16_t port = 0;
    {
        // Opened only to learn a free port number; the end of the scope closes it, so that the
        // number can be bound again by the MCP server.
        tcp::acceptor free(minimal_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = free.local_endpoint().port();
    }
    qv::mcp::StartContext context{std::make_shared<qv::bench::IdleMcpBackend>(), {"app://main"}};
    // The start runs as a coroutine on the program's own io_context while main blocks in get(), so
    // nothing is loaded before the outcome is known.
    auto started = asio::co_spawn(asio::make_strand(qv::async::process_io()),
                                  qv::mcp::apply_mcp_settings(state, context, port, "qvt_bench"), asio::use_future)
                       .get();
    if (!started) {
        std::fprintf(stderr, "the MCP server did not start: %s\n", started.error().c_str());
        return 1;
    }

    const qv::bench::WrkLoad load{.threads = 2, .connections = 32, .seconds = 3, .script = ""};
    // Five rounds of 3 s for each of two targets make about 30 s of load.
    constexpr int kRounds = 5;
    const auto runs = qv::bench::run_wrk_rounds({{"http://127.0.0.1:" + std::to_string(port) + "/mcp", ""},
                                                 {"http://127.0.0.1:" + std::to_string(minimal_port) + "/mcp", ""}},
                                                load, kRounds);
    if (!runs) {
        std::fprintf(stderr, "wrk failed (scripts/deps installs it)\n");
        return 1;
    }
    // The results are read in the order the targets were given above: ours first, then the minimal
    // server.
    const auto& ours = (*runs)[0];
    const auto& minimal = (*runs)[1];
    std::printf("401 on /mcp without a token: wrk -t2 -c32, %d rounds of 3 s in turn, medians (load average %s)\n",
                kRounds, qv::bench::load_average().c_str());
    report("MCP server guard", ours);
    report("minimal Beast server", minimal);
    const double ratio = ours.requests_per_second / minimal.requests_per_second;
    // The goal is tested on the unrounded ratio: 79,600 against 100,000 requests/s is 0.796, which
    // prints as 0.80 and still misses the target.
    std::printf("rate ratio (ours / minimal): %.2f   (target >= 0.80) %s\n", ratio, qv::bench::goal(ratio >= 0.8));

    qv::mcp::stop_mcp_server(*state);
    acceptor.close();
    // stop() makes run() return in both threads even with kept-alive sessions still open, so the
    // joins below do not wait for clients to leave.
    minimal_io.stop();
    for (auto& thread : threads)
        thread.join();
    return qv::bench::goals_status();
}
