// A server of the MCP core on a free loopback port with a fake backend, started and stopped through the
// lifecycle as the program does it; each test's server is gone before the next test starts.
#pragma once
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <memory>
#include <string>

#include "core/async/runtime.hpp"
#include "fake_backend.hpp"
#include "mcp/lifecycle.hpp"
#include "raw_http.hpp"

namespace qv::test {

// Runs a coroutine on the program's io_context and waits for its value.
template <class T>
T run_io(boost::asio::awaitable<T> work) {
    return boost::asio::co_spawn(boost::asio::make_strand(async::process_io()), std::move(work),
                                 boost::asio::use_future)
        .get();
}

inline const std::string kTestToken = "qvt_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class McpServerTest : public ::testing::Test {
protected:
    void TearDown() override { stop_and_wait(); }

    mcp::StartContext context() { return mcp::StartContext{backend_, {"app://main"}, options_, timings_, dispatch_}; }

    Status start(std::uint16_t port, std::string token = kTestToken) {
        return start_on(state_, port, std::move(token));
    }
    Status start_on(std::shared_ptr<mcp::McpState> state, std::uint16_t port, std::string token = kTestToken) {
        return run_io(mcp::apply_mcp_settings(std::move(state), context(), port, std::move(token)));
    }

    // Stops the server and waits until it has finished.
    void stop_and_wait(const std::shared_ptr<mcp::McpState>& state) {
        if (auto done = mcp::take_server_handle(*state)) run_io(done->receive());
    }
    void stop_and_wait() { stop_and_wait(state_); }

    // The connection "Dev" (id "dev") in the fake store, exposed for the data tools.
    void add_data_connection() {
        connections::Connection dev;
        dev.id = "dev";
        dev.nickname = "Dev";
        dev.mcp_data = true;
        backend_->connections.push_back(dev);
    }

    // A request to the server with the test token in the header.
    RawAnswer ask(std::string_view method, std::string_view target,
                  std::vector<std::pair<std::string, std::string>> headers = {},
                  std::optional<std::string_view> body = std::nullopt) {
        headers.emplace_back("Authorization", "Bearer " + kTestToken);
        return raw_exchange(port_, http_request(port_, method, target, headers, body));
    }

    std::shared_ptr<mcp::McpState> state_ = std::make_shared<mcp::McpState>();
    std::shared_ptr<FakeBackend> backend_ = std::make_shared<FakeBackend>();
    mcp::ServerOptions options_;
    mcp::StartTimings timings_;
    mcp::ToolDispatch dispatch_ = mcp::dispatch_tool_call;
    std::uint16_t port_ = free_port();
};

}  // namespace qv::test
