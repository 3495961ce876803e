// The server in a process of its own, limited to the 1,024 descriptors a desktop process usually gets,
// under a flood of thousands of connections that send nothing, a head that never ends, or a large body
// without the token: a request with the token is still answered at once, and the server holds no more
// connections than its cap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flood_support.hpp"
#include "raw_http.hpp"

namespace qv::test {
namespace {

TEST(ConnectionFlood, ARequestWithTheTokenIsStillAnswered) {
    const std::size_t own_files = raise_own_descriptor_limit();
    if (own_files < 4000) GTEST_SKIP() << "this process may open only " << own_files << " descriptors";
    ServerProcess server;
    ASSERT_NE(server.port(), 0) << "the server process did not start";
    const std::uint16_t port = server.port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    // Three thousand connections, more than the server process has descriptors for.
    const std::string slow_head = "POST /mcp HTTP/1.1\r\n" + host + "X-Slow: ";
    const std::string large_body =
        "POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 2097152\r\n\r\n" + std::string(64 * 1024, 'x');
    std::vector<std::unique_ptr<FloodConnection>> flood;
    std::size_t connected = 0;
    for (int i = 0; i < 3000; ++i) {
        auto connection = std::make_unique<FloodConnection>(port);
        if (i % 3 == 1) connection->offer(slow_head);
        if (i % 6 == 2) connection->offer(large_body);
        connected += connection->connected() ? 1 : 0;
        flood.push_back(std::move(connection));
    }
    EXPECT_GT(connected, 2500u);

    const RawAnswer answer =
        raw_exchange(port, http_request(port, "GET", "/mcp", {{"Authorization", "Bearer " + server.token()}}),
                     std::chrono::seconds(5));
    EXPECT_EQ(answer.status, 405);
    // The cap (256 connections) and what the process opened besides them.
    EXPECT_LT(server.open_descriptors(), 400u);
}

}  // namespace
}  // namespace qv::test
