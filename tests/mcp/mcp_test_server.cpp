// The MCP server core on a free loopback port with the fake backend, for clients written in other
// languages and for tests that need it in a process of its own: prints "<port> <token>" once it listens,
// and stops when its standard input closes, once its server has finished. `--max-files N` first limits the process to N
// descriptors; `--deadlines S` gives each wait of a connection (head, body, idle, an unread answer) S seconds.
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/async/runtime.hpp"
#include "fake_backend.hpp"
#include "mcp/lifecycle.hpp"
#include "raw_http.hpp"

int main(int argc, char** argv) {
    using namespace qv;
    mcp::ServerOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const unsigned long value = std::strtoul(argv[i + 1], nullptr, 10);
        if (name == "--max-files") {
            const rlimit limit{value, value};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                std::perror("setrlimit");
                return 1;
            }
        } else if (name == "--deadlines") {
            const std::chrono::milliseconds deadline = std::chrono::seconds(value);
            options.head_deadline = options.body_deadline = options.idle_deadline = deadline;
            options.write_deadline = options.token_write_deadline = deadline;
        }
    }
    const std::string token = "qvt_clients0123456789abcdef0123456789abcdef0123456789abcdef01234567";
    auto state = std::make_shared<mcp::McpState>();
    auto backend = std::make_shared<test::FakeBackend>();
    const std::uint16_t port = test::free_port();
    const Status started =
        boost::asio::co_spawn(
            boost::asio::make_strand(async::process_io()),
            mcp::apply_mcp_settings(state, mcp::StartContext{backend, {"app://main"}, options}, port, token),
            boost::asio::use_future)
            .get();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return 1;
    }
    std::printf("%u %s\n", static_cast<unsigned>(port), token.c_str());
    std::fflush(stdout);
    char ignored[256];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    // The server is told to stop and waited for: a process that ends while the server's connections still
    // close on the runtime's threads tears down what they use under them.
    if (auto done = mcp::take_server_handle(*state)) {
        auto wait = [done]() -> boost::asio::awaitable<void> {
            co_await done->receive(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        };
        boost::asio::co_spawn(boost::asio::make_strand(async::process_io()), wait(), boost::asio::use_future).get();
    }
    return 0;
}
