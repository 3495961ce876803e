// The server in a process of its own, limited to the 1,024 descriptors a desktop process usually gets,
// under a flood of thousands of connections that send nothing, a head that never ends, or a large body
// without the token: a request with the token is still answered at once, and the server holds no more
// connections than its cap.
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "raw_http.hpp"

extern char** environ;

namespace qv::test {
namespace {

constexpr int kProcessFiles = 1024;

// mcp_test_server with its standard input and output on pipes; closing its input stops it.
class ServerProcess {
public:
    explicit ServerProcess(int max_files) {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string files = std::to_string(max_files);
        const char* argv[] = {QV_MCP_TEST_SERVER, "--max-files", files.c_str(), nullptr};
        const int spawned =
            ::posix_spawn(&pid_, QV_MCP_TEST_SERVER, &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        stdin_ = input[1];
        if (spawned != 0) {
            pid_ = -1;
            ::close(output[0]);
            return;
        }
        FILE* out = ::fdopen(output[0], "r");
        unsigned port = 0;
        char token[128] = {};
        if (std::fscanf(out, "%u %127s", &port, token) == 2) {
            port_ = static_cast<std::uint16_t>(port);
            token_ = token;
        }
        std::fclose(out);
    }
    ~ServerProcess() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    std::size_t open_descriptors() const {
        const std::filesystem::path folder = "/proc/" + std::to_string(pid_) + "/fd";
        std::error_code error;
        std::size_t count = 0;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            ++count;
        return count;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::uint16_t port_ = 0;
    std::string token_;
};

// A connection of the flood: connected (or not) within a second, then left as the test made it.
class FloodConnection {
public:
    explicit FloodConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval second{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);  // bounds the connect too
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~FloodConnection() { ::close(fd_); }
    FloodConnection(const FloodConnection&) = delete;
    FloodConnection& operator=(const FloodConnection&) = delete;

    bool connected() const { return connected_; }
    // As much of `bytes` as the socket takes without waiting.
    void offer(std::string_view bytes) {
        if (connected_) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// This process's descriptor limit raised as far as it may go, for the flood's own end of the connections.
std::size_t raise_own_descriptor_limit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

TEST(ConnectionFlood, ARequestWithTheTokenIsStillAnswered) {
    const std::size_t own_files = raise_own_descriptor_limit();
    if (own_files < 4000) GTEST_SKIP() << "this process may open only " << own_files << " descriptors";
    ServerProcess server(kProcessFiles);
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
