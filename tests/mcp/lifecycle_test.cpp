// Starting, restarting and stopping the server: bind failures and their text, a restart that an open
// request cannot hold up, the drain, the shared block across restarts, a server that ends on its own.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "core/json/json.hpp"
#include "mcp/router.hpp"
#include "server_fixture.hpp"

extern char** environ;

namespace qv::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

template <class Condition>
bool eventually(Condition condition, milliseconds timeout = milliseconds(10000)) {
    const auto deadline = steady_clock::now() + timeout;
    while (steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return condition();
}

// How many sockets a process holds open; none when its descriptors cannot be listed.
std::optional<std::size_t> sockets_of(pid_t pid) {
    std::error_code error;
    std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error);
    if (error) return std::nullopt;
    std::size_t sockets = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        std::error_code gone;  // a descriptor closed while the list was read
        if (std::filesystem::read_symlink(it->path(), gone).string().starts_with("socket:")) ++sockets;
    }
    return sockets;
}

std::string get_mcp(std::uint16_t port, const std::string& token) {
    return http_request(port, "GET", "/mcp", {{"Authorization", "Bearer " + token}});
}

// The same request without its "Connection: close".
std::string kept_alive(std::string request) {
    const std::string_view close = "Connection: close\r\n";
    return request.erase(request.find(close), close.size());
}

class Lifecycle : public McpServerTest {};

TEST_F(Lifecycle, APortHeldElsewhereFailsAfterTheTriesWithTheExactText) {
    PortHolder holder(port_);
    ASSERT_TRUE(holder.bound());
    const auto began = steady_clock::now();
    const Status started = start(port_);
    const auto took = steady_clock::now() - began;
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Couldn't listen on 127.0.0.1:" + std::to_string(port_) +
                                   ": Address already in use. Is another copy of Quorvane, or another program, "
                                   "using that port?");
    EXPECT_GE(took, milliseconds(19 * 100));  // 20 tries, 100 ms apart
    EXPECT_FALSE(state_->server);
    EXPECT_FALSE(mcp::last_error(*state_));  // the callers keep the text
}

TEST_F(Lifecycle, ASecondServerInTheSameProcessCannotShareThePort) {
    ASSERT_TRUE(start(port_));
    auto other = std::make_shared<mcp::McpState>();
    timings_.bind_tries = 3;
    const Status second = start_on(other, port_);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find(": Address already in use. "), std::string::npos) << second.error();
    EXPECT_FALSE(other->server);
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, kTestToken)).status, 405);  // the first one still serves
}

TEST_F(Lifecycle, ARestartWithANewTokenRefusesTheOldOne) {
    ASSERT_TRUE(start(port_, kTestToken));
    const std::string renewed = "qvt_renewed";
    ASSERT_TRUE(start(port_, renewed));
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, kTestToken)).status, 401);
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, renewed)).status, 405);
    ASSERT_TRUE(state_->server);
    EXPECT_EQ(state_->server->port, port_);
}

// A request that the backend holds open: the restart goes on after 5 s, and the old server still
// answers that request once the backend lets it go.
TEST_F(Lifecycle, ARequestHeldOpenDoesNotHoldARestartAndStillCompletes) {
    options_.router = [](const mcp::McpRouterState& state,
                         mcp::McpRequest request) -> boost::asio::awaitable<mcp::McpAnswer> {
        if (request.path != "/held") co_return co_await mcp::route_mcp_request(state, std::move(request));
        connections::Connection connection;
        auto columns = co_await state.backend->table_columns(connection, "T");
        co_return mcp::text_answer(200, "old server: " + (columns ? std::string("columns") : columns.error()));
    };
    backend_->column_answers.push_back(std::vector<metadata::ColumnInfo>{});
    ASSERT_TRUE(start(port_, kTestToken));
    backend_->hold();
    auto held = std::async(std::launch::async, [this] {
        return raw_exchange(port_, http_request(port_, "GET", "/held"), std::chrono::seconds(30));
    });
    ASSERT_TRUE(backend_->wait_for_calls(1));

    const auto began = steady_clock::now();
    ASSERT_TRUE(start(port_, "qvt_next"));
    const auto took = steady_clock::now() - began;
    EXPECT_GE(took, milliseconds(4900));
    // The wait, then the bind tries while the old one closes, however slow the machine: the held request
    // would hold it until it is released below.
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, "qvt_next")).status, 405);

    EXPECT_EQ(held.wait_for(milliseconds(0)), std::future_status::timeout);
    backend_->release();
    const RawAnswer answer = held.get();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "old server: columns");
}

TEST_F(Lifecycle, AStopFollowedAtOnceByAStartOnThePortSucceeds) {
    ASSERT_TRUE(start(port_));
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, kTestToken)).status, 405);
    mcp::stop_mcp_server(*state_);
    EXPECT_FALSE(state_->server);
    ASSERT_TRUE(start(port_));
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, kTestToken)).status, 405);
}

TEST_F(Lifecycle, StatusesAndCursorsLiveOnAcrossRestarts) {
    const auto shared = state_->shared;
    mcp::report_connection_status(*state_, "c1", "connected");
    ASSERT_TRUE(start(port_));
    ASSERT_TRUE(start(port_, "qvt_other"));
    stop_and_wait();
    ASSERT_TRUE(start(port_));
    EXPECT_EQ(state_->shared, shared);
    EXPECT_EQ(mcp::reported_status(*state_->shared, "c1"), "connected");
    EXPECT_EQ(mcp::confirmed_connection_ids(*state_), std::vector<std::string>{"c1"});
}

TEST_F(Lifecycle, AServerThatStopsOnItsOwnIsNoLongerShownRunning) {
    // Shutting the listener down makes its next accept fail, as a broken listener would.
    options_.on_listening = [](boost::asio::ip::tcp::acceptor& listener) {
        ::shutdown(listener.native_handle(), SHUT_RD);
    };
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start(port_));
    EXPECT_TRUE(eventually([&] {
        const auto status = mcp::mcp_status_of(*state_, true, port_, kTestToken);
        return !status.running && status.error;
    }));
    const std::string output = ::testing::internal::GetCapturedStderr();
    const mcp::McpStatus status = mcp::mcp_status_of(*state_, true, port_, kTestToken);
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.url, std::nullopt);
    EXPECT_EQ(status.error, "server stopped: Invalid argument");
    EXPECT_NE(output.find("[mcp] server stopped: Invalid argument\n"), std::string::npos) << output;
    // A start afterwards clears the error.
    options_.on_listening = nullptr;
    ASSERT_TRUE(start(port_));
    EXPECT_EQ(mcp::mcp_status_of(*state_, true, port_, kTestToken).error, std::nullopt);
}

TEST_F(Lifecycle, TheStatusNamesTheRunningPortOrTheStoredOne) {
    EXPECT_EQ(mcp::mcp_status_of(*state_, false, 47100, std::nullopt),
              (mcp::McpStatus{false, false, 47100, std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_TRUE(start(port_));
    EXPECT_EQ(mcp::mcp_status_of(*state_, true, 47100, "t"),
              (mcp::McpStatus{true, true, port_, "t", "http://127.0.0.1:" + std::to_string(port_), std::nullopt}));
    EXPECT_EQ(json::to_json(mcp::mcp_status_of(*state_, true, 47100, std::nullopt), json::Layout::Compact),
              R"({"enabled":true,"running":true,"port":)" + std::to_string(port_) +
                  R"(,"token":null,"url":"http://127.0.0.1:)" + std::to_string(port_) + R"(","error":null})");
}

// Idle kept-alive connections close at once; a client that stalls half-way through its request gets a
// moment, then is closed too: neither holds the drain.
TEST_F(Lifecycle, NeitherIdleNorStalledClientsHoldADrain) {
    options_.drain_grace = milliseconds(2000);
    // Only the drain closes them here.
    options_.head_deadline = std::chrono::seconds(60);
    options_.idle_deadline = std::chrono::seconds(60);
    ASSERT_TRUE(start(port_));
    RawConnection idle(port_);
    idle.send(kept_alive(get_mcp(port_, kTestToken)));
    ASSERT_EQ(idle.read_answer().status, 405);  // kept alive, now idle
    RawConnection stalled(port_);
    stalled.send("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:");
    std::this_thread::sleep_for(milliseconds(50));  // let the server read the first bytes

    auto done = mcp::take_server_handle(*state_);
    ASSERT_TRUE(done);
    EXPECT_TRUE(idle.closed_within(milliseconds(1500)));  // before the grace is over
    run_io(done->receive(steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_TRUE(done->finished());
    EXPECT_TRUE(stalled.closed_within(milliseconds(1000)));
    EXPECT_TRUE(port_is_free(port_));
}

// Each wait of a connection has its deadline: a head that is not in, a body that stops arriving half-way
// (from a caller with the token), a kept-alive connection left idle. Others on the server go on.
TEST_F(Lifecycle, EachWaitOfAConnectionEndsAtItsDeadline) {
    options_.head_deadline = milliseconds(300);
    options_.body_deadline = milliseconds(300);
    options_.idle_deadline = milliseconds(300);
    ASSERT_TRUE(start(port_));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    RawConnection silent(port_);
    RawConnection slow_head(port_);
    slow_head.send("POST /mcp HTTP/1.1\r\n" + host);
    RawConnection slow_body(port_);
    slow_body.send("POST /mcp HTTP/1.1\r\n" + host + "Authorization: Bearer " + kTestToken +
                   "\r\nContent-Length: 10\r\n\r\n{");
    RawConnection idle(port_);
    idle.send(kept_alive(get_mcp(port_, kTestToken)));
    ASSERT_EQ(idle.read_answer().status, 405);

    const auto began = steady_clock::now();
    // A head still trickling in is closed all the same.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(milliseconds(100));
        slow_head.send("X-Slow: 1\r\n");
    }
    for (RawConnection* connection : {&silent, &slow_head, &slow_body, &idle})
        EXPECT_TRUE(connection->closed_within(std::chrono::seconds(30)));
    EXPECT_GE(steady_clock::now() - began, milliseconds(250));
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, kTestToken)).status, 405);
}

// The listener and the connections are close-on-exec: a child process started while the server runs
// keeps neither the port nor a connection.
TEST_F(Lifecycle, AChildProcessInheritsNoSocketOfTheServer) {
    ASSERT_TRUE(start(port_));
    RawConnection kept(port_);
    kept.send(kept_alive(get_mcp(port_, kTestToken)));
    ASSERT_EQ(kept.read_answer().status, 405);

    pid_t child = 0;
    const char* argv[] = {"sleep", "60", nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    // The child starts with a copy of every descriptor of this process and closes those marked close-on-exec
    // as its program starts, which can be a while after the spawn has returned (the longer, the more
    // descriptors this process holds): a server stopped before then leaves its listener listening in the
    // child for that while. A socket the child inherited it would keep for its whole life, longer than this
    // wait.
    EXPECT_TRUE(eventually([&] { return sockets_of(child) == 0u; }));
    stop_and_wait();
    EXPECT_TRUE(kept.closed_within(milliseconds(2000)));
    EXPECT_TRUE(port_is_free(port_));
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
}

// The server listens on [::1] too, so a client that reaches "localhost" there finds it and no other
// program; a port another program holds on [::1] fails the start, and nothing stays bound.
TEST_F(Lifecycle, TheServerHoldsTheIpv6LoopbackToo) {
    if (!has_ipv6_loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback";
    ASSERT_TRUE(start(port_));
    RawConnection over_v6(port_, Loopback::V6);
    ASSERT_TRUE(over_v6.connected());
    over_v6.send(http_request(port_, "GET", "/mcp",
                              {{"Host", "[::1]:" + std::to_string(port_)}, {"Authorization", "Bearer " + kTestToken}}));
    EXPECT_EQ(over_v6.read_answer().status, 405);
    EXPECT_FALSE(port_is_free(port_, Loopback::V6));
    stop_and_wait();
    EXPECT_TRUE(port_is_free(port_, Loopback::V6));

    PortHolder other(port_, Loopback::V6);
    ASSERT_TRUE(other.bound());
    timings_.bind_tries = 2;
    const Status started = start(port_);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Couldn't listen on [::1]:" + std::to_string(port_) +
                                   ": Address already in use. Is another copy of Quorvane, or another program, "
                                   "using that port?");
    EXPECT_FALSE(state_->server);
    EXPECT_TRUE(port_is_free(port_));
}

// A start whose switch went off while it waited keeps no server: it succeeds, nothing runs, the port is free.
TEST_F(Lifecycle, AStartNoLongerWantedKeepsNoServer) {
    ASSERT_TRUE(start(port_));
    mcp::StartContext unwanted = context();
    unwanted.still_wanted = [] { return false; };
    ASSERT_TRUE(run_io(mcp::apply_mcp_settings(state_, unwanted, port_, kTestToken)));
    EXPECT_FALSE(state_->server);
    EXPECT_TRUE(eventually([&] { return port_is_free(port_); }));
    EXPECT_EQ(raw_exchange(port_, get_mcp(port_, kTestToken)).status, 0);
}

}  // namespace
}  // namespace qv::test
