// The routes and their guards over real loopback HTTP, against a server started as the program starts
// it: exact statuses, bodies and headers.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "mcp/router.hpp"
#include "server_fixture.hpp"

namespace qv::test {
namespace {

constexpr std::string_view kHostRefusal =
    R"({"error":{"code":-32600,"message":"host not allowed: this server only answers local callers"},"id":null,"jsonrpc":"2.0"})";
constexpr std::string_view kOriginRefusal =
    R"({"error":{"code":-32600,"message":"origin not allowed: this server only answers local callers"},"id":null,"jsonrpc":"2.0"})";
constexpr std::string_view kNoStream =
    R"({"error":"no_stream","message":"this server has no server-to-client stream; POST JSON-RPC requests to this URL"})";

class Routes : public McpServerTest {
protected:
    void SetUp() override { ASSERT_TRUE(start(port_)); }

    RawAnswer anonymous(std::string_view method, std::string_view target,
                        std::vector<std::pair<std::string, std::string>> headers = {},
                        std::optional<std::string_view> body = std::nullopt) {
        return raw_exchange(port_, http_request(port_, method, target, headers, body));
    }
};

void expect_empty(const RawAnswer& answer, int status) {
    EXPECT_EQ(answer.status, status);
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.header("Content-Length"), "0");
    EXPECT_FALSE(answer.header("Content-Type"));
}

void expect_json(const RawAnswer& answer, int status, std::string_view body) {
    EXPECT_EQ(answer.status, status);
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    EXPECT_EQ(answer.body, body);
}

TEST_F(Routes, PathsAndMethodsThatNoRouteTakes) {
    expect_empty(ask("GET", "/mcp/"), 404);  // an empty token segment matches nothing
    expect_empty(ask("GET", "/nothing"), 404);
    expect_empty(ask("GET", "/mcp/a/b"), 404);
    expect_empty(ask("GET", "/api/"), 404);
    expect_empty(ask("GET", "/API/tools"), 404);
    expect_empty(ask("POST", "/api/tools"), 405);
    expect_empty(ask("GET", "/api/x"), 405);
    expect_empty(ask("POST", "/"), 405);
    expect_empty(ask("DELETE", "/openapi.json"), 405);
}

TEST_F(Routes, TheMcpEndpointGuardsAndMethods) {
    expect_json(ask("GET", "/mcp"), 405, kNoStream);
    expect_empty(ask("PUT", "/mcp"), 405);
    expect_empty(ask("HEAD", "/mcp"), 405);
    expect_empty(ask("OPTIONS", "/mcp", {{"Origin", "http://localhost:3000"}}), 405);
    expect_empty(ask("DELETE", "/mcp"), 200);

    const RawAnswer no_token = anonymous("GET", "/mcp");
    EXPECT_EQ(no_token.status, 401);
    EXPECT_NE(no_token.body.find(R"("message":"no token was sent")"), std::string::npos);
    const RawAnswer wrong = anonymous("GET", "/mcp", {{"Authorization", "Bearer qvt_wrong"}});
    EXPECT_NE(wrong.body.find(R"("message":"the token is not valid")"), std::string::npos);
    // A foreign Origin is refused for its origin, whatever its token.
    expect_json(anonymous("GET", "/mcp", {{"Origin", "http://evil.example"}, {"Authorization", "Bearer qvt_wrong"}}),
                403, kOriginRefusal);
    expect_json(ask("POST", "/mcp", {{"Origin", "http://evil.example"}}, "{}"), 403, kOriginRefusal);

    // The path and query forms, percent-decoded; the header still wins over both.
    expect_json(anonymous("GET", "/mcp/" + kTestToken), 405, kNoStream);
    expect_json(anonymous("GET", "/mcp/qvt%5F" + kTestToken.substr(4)), 405, kNoStream);
    expect_json(anonymous("GET", "/mcp?token=" + kTestToken), 405, kNoStream);
    EXPECT_EQ(anonymous("GET", "/mcp/" + kTestToken, {{"Authorization", "Bearer qvt_wrong"}}).status, 401);
    EXPECT_EQ(anonymous("GET", "/mcp/%FF%FE").status, 400);
    EXPECT_EQ(anonymous("GET", "/mcp/%zz").status, 400);
    EXPECT_EQ(anonymous("GET", "/mcp?token=a&token=b").status, 400);
    EXPECT_EQ(anonymous("GET", "/mcp?token=%FF").status, 400);
    EXPECT_EQ(anonymous("GET", "/mcp?token=a&token=b").header("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(Routes, TheHostMustNameALoopbackAddressAndThisPort) {
    const std::string port = std::to_string(port_);
    const std::vector<std::string> local = {"127.0.0.1:" + port, "localhost:" + port, "LOCALHOST:" + port,
                                            "[::1]:" + port};
    for (const auto& host : local)
        EXPECT_EQ(ask("GET", "/mcp", {{"Host", host}}).status, 405) << host;
    const std::vector<std::string> foreign = {"evil.example:" + port,
                                              "localhost.evil:" + port,
                                              "127.0.0.1",
                                              "localhost",
                                              "127.0.0.1:" + std::to_string(port_ + 1),
                                              "evil.example"};
    for (const auto& host : foreign) {
        SCOPED_TRACE(host);
        expect_json(ask("GET", "/mcp", {{"Host", host}}), 403, kHostRefusal);
        expect_json(ask("POST", "/mcp/" + kTestToken, {{"Host", host}}, "{}"), 403, kHostRefusal);
        expect_empty(ask("GET", "/", {{"Host", host}}), 403);
        expect_empty(ask("GET", "/api/tools", {{"Host", host}}), 403);
        expect_empty(ask("GET", "/nothing", {{"Host", host}}), 403);
    }
    // HTTP/1.0 without a Host header.
    const RawAnswer old = raw_exchange(port_, "GET /mcp HTTP/1.0\r\nAuthorization: Bearer " + kTestToken + "\r\n\r\n");
    expect_json(old, 403, kHostRefusal);
}

TEST_F(Routes, BodiesUpToTwoMebibytesAreReadAndLongerOnesRefusedBeforeAnyGuard) {
    // A ping padded to exactly 2 MiB is answered.
    const std::string opening = R"({"id":1,"method":"ping","pad":")";
    const std::string exact = opening + std::string((2u << 20) - opening.size() - 2, 'x') + "\"}";
    ASSERT_EQ(exact.size(), 2u << 20);
    const std::string over = exact + " ";
    EXPECT_EQ(ask("POST", "/mcp", {}, exact).status, 200);
    const RawAnswer refused = ask("POST", "/mcp", {}, over);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.header("Content-Type"), "text/plain; charset=utf-8");
    // Before the token, the Origin and the Host.
    EXPECT_EQ(anonymous("POST", "/mcp", {}, over).status, 413);
    EXPECT_EQ(ask("POST", "/mcp", {{"Origin", "http://evil.example"}}, over).status, 413);
    EXPECT_EQ(ask("POST", "/mcp", {{"Host", "evil.example"}}, over).status, 413);
    EXPECT_EQ(anonymous("POST", "/api/run_sql", {}, over).status, 413);
    // A chunked body that grows past the limit: refused once it does; without the token, its length
    // unknown from the head, it is refused for the token before any of it is read.
    std::string chunked = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 3; ++i)
        chunked += "100000\r\n" + std::string(1u << 20, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(raw_exchange(port_, chunked).status, 401);
    chunked.insert(chunked.find("\r\n\r\n"), "\r\nAuthorization: Bearer " + kTestToken);
    EXPECT_EQ(raw_exchange(port_, chunked).status, 413);
}

// The head alone decides whether a body is read: a caller the route refuses, or a declared length over
// the limit, is answered at once while the body has not been sent, and the connection closes.
TEST_F(Routes, AHeadIsJudgedBeforeItsBodyIsRead) {
    const std::string token = "Bearer " + kTestToken;
    const std::string port = std::to_string(port_);
    struct Case {
        std::string_view name;
        std::string_view method;
        std::string_view target;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    const Case cases[] = {
        {"no token", "POST", "/mcp", {}, 401},
        {"a wrong token", "POST", "/mcp", {{"Authorization", "Bearer qvt_wrong"}}, 401},
        {"a wrong path token", "POST", "/mcp/qvt_wrong", {}, 401},
        {"no token on a tool", "POST", "/api/run_sql", {}, 401},
        {"a foreign Origin", "POST", "/mcp", {{"Authorization", token}, {"Origin", "http://main"}}, 403},
        {"Origin null", "POST", "/mcp", {{"Authorization", token}, {"Origin", "null"}}, 403},
        {"an Origin with a byte above 0x7E",
         "POST",
         "/mcp",
         {{"Authorization", token}, {"Origin", "http://loc\xC3\xA9lhost"}},
         403},
        {"a second Origin",
         "POST",
         "/mcp",
         {{"Authorization", token}, {"Origin", "http://localhost"}, {"Origin", "http://evil.example"}},
         403},
        {"a foreign Host", "POST", "/mcp", {{"Authorization", token}, {"Host", "evil.example:" + port}}, 403},
        {"no route", "POST", "/nothing", {{"Authorization", token}}, 404},
        {"a method the route does not take", "PUT", "/api/run_sql", {{"Authorization", token}}, 405},
        {"a broken query", "POST", "/mcp?token=%zz", {{"Authorization", token}}, 400},
        {"no token, the client waiting for 100", "POST", "/mcp", {{"Expect", "100-continue"}}, 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        std::string head = http_request(port_, c.method, c.target, c.headers);
        head.insert(head.size() - 2, "Content-Length: 100000\r\n");
        RawConnection connection(port_);
        connection.send(head);
        const RawAnswer answer = connection.read_answer(std::chrono::seconds(5));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.header("Connection"), "close");
        EXPECT_TRUE(connection.closed_within(std::chrono::seconds(5)));
    }
    // A declared length over the limit, with the token or without.
    for (const bool with_token : {true, false}) {
        std::string head = http_request(port_, "POST", "/mcp", {});
        if (with_token) head.insert(head.size() - 2, "Authorization: " + token + "\r\n");
        head.insert(head.size() - 2, "Content-Length: 2097153\r\n");
        EXPECT_EQ(raw_exchange(port_, head, std::chrono::seconds(5)).status, 413);
    }
}

// A route that takes no body answers without reading one; a caller with the token on a route that takes
// one is told to go on (when it asks) and has its body read.
TEST_F(Routes, ABodyIsReadOnlyWhereTheRouteTakesOneFromACallerItAdmits) {
    std::string describe = http_request(port_, "GET", "/");
    describe.insert(describe.size() - 2, "Content-Length: 100000\r\n");
    const RawAnswer described = raw_exchange(port_, describe, std::chrono::seconds(5));
    EXPECT_EQ(described.status, 200);
    EXPECT_EQ(described.header("Connection"), "close");

    const std::string ping = R"({"id":1,"method":"ping"})";
    std::string head = http_request(port_, "POST", "/mcp",
                                    {{"Authorization", "Bearer " + kTestToken}, {"Expect", "100-continue"}}, ping);
    head.resize(head.size() - ping.size());
    RawConnection connection(port_);
    connection.send(head);
    EXPECT_EQ(connection.read_answer().status, 100);
    connection.send(ping);
    const RawAnswer answered = connection.read_answer(std::chrono::seconds(5));
    EXPECT_EQ(answered.status, 200);
    EXPECT_NE(answered.body.find(R"("id":1)"), std::string::npos) << answered.body;
}

TEST_F(Routes, HeadOnGetRoutesGivesTheGetAnswerWithoutItsBody) {
    for (std::string_view target : {"/", "/openapi.json", "/api/tools"}) {
        SCOPED_TRACE(std::string(target));
        const RawAnswer get = ask("GET", target);
        const RawAnswer head = ask("HEAD", target);
        EXPECT_EQ(head.status, get.status);
        EXPECT_EQ(head.header("Content-Length"), std::to_string(get.body.size()));
        EXPECT_EQ(head.header("Content-Type"), get.header("Content-Type"));
        EXPECT_EQ(head.body, "");
    }
}

TEST_F(Routes, NoRouteAddsCrossOriginOrCompressionHeaders) {
    const RawAnswer answer = ask("GET", "/mcp", {{"Origin", "http://localhost:3000"}, {"Accept-Encoding", "gzip"}});
    for (const auto& [name, value] : answer.headers) {
        EXPECT_FALSE(name.starts_with("Access-Control")) << name;
        EXPECT_NE(name, "Content-Encoding");
    }
}

TEST_F(Routes, ARequestHeadPastTheLimitIsRefused) {
    const RawAnswer answer = ask("GET", "/mcp", {{"X-Filler", std::string(20000, 'f')}});
    EXPECT_EQ(answer.status, 431);
}

TEST_F(Routes, AConnectionServesRequestsOneAfterTheOther) {
    RawConnection connection(port_);
    const std::string host = "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    const std::string request = host + "Authorization: Bearer " + kTestToken + "\r\n\r\n";
    connection.send(request + request);
    EXPECT_EQ(connection.read_answer().body, kNoStream);
    EXPECT_EQ(connection.read_answer().body, kNoStream);
    connection.send(request);
    EXPECT_EQ(connection.read_answer().status, 405);

    // A whole request that is refused is answered as its route would, and the connection goes on.
    connection.send(host + "\r\n" + host + "Authorization: Bearer qvt_wrong\r\n\r\n" + request);
    const RawAnswer no_token = connection.read_answer();
    EXPECT_EQ(no_token.status, 401);
    EXPECT_NE(no_token.body.find(R"("message":"no token was sent")"), std::string::npos);
    const RawAnswer wrong = connection.read_answer();
    EXPECT_EQ(wrong.status, 401);
    EXPECT_NE(wrong.body.find(R"("message":"the token is not valid")"), std::string::npos);
    EXPECT_EQ(connection.read_answer().body, kNoStream);
    EXPECT_FALSE(connection.closed_within(std::chrono::milliseconds(100)));

    // Once idle, a next request is read on from whatever of it came first: one byte, then the rest; a
    // head longer than what the idle connection reads at once.
    connection.send(request.substr(0, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection.send(request.substr(1));
    EXPECT_EQ(connection.read_answer().body, kNoStream);
    connection.send(host + "X-Filler: " + std::string(6000, 'f') + "\r\nAuthorization: Bearer " + kTestToken +
                    "\r\n\r\n");
    EXPECT_EQ(connection.read_answer().body, kNoStream);
}

// A request with the token that keeps its connection.
std::string kept_token_request(std::uint16_t port) {
    return "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + kTestToken +
           "\r\n\r\n";
}

// The connections open at once are capped: past the cap a connection that never showed the token makes
// room for the new one, whatever it is doing, the one open the longest; when every connection has shown
// the token, the one idle the longest; and when none is idle the new one is closed.
class ConnectionCap : public McpServerTest {
protected:
    void SetUp() override {
        options_.max_connections = 4;
        options_.write_deadline = std::chrono::seconds(60);  // only the cap closes a connection here
        ASSERT_TRUE(start(port_));
    }
    std::string token_request() {
        return http_request(port_, "GET", "/mcp", {{"Authorization", "Bearer " + kTestToken}});
    }
};

TEST_F(ConnectionCap, ConnectionsWithoutTheTokenMakeRoomFirstWhateverTheyDo) {
    RawConnection person(port_);  // open the longest and idle, but it showed the token
    person.send(kept_token_request(port_));
    EXPECT_EQ(person.read_answer(std::chrono::seconds(5)).status, 405);
    RawConnection writer(port_);  // left writing answers nobody reads
    send_unread_requests(writer, port_);
    ASSERT_TRUE(writer.arrived_within(std::chrono::seconds(30)));
    // The server takes connections in the order they came, so these two come after the writer.
    RawConnection idle_a(port_);
    RawConnection idle_b(port_);

    EXPECT_EQ(raw_exchange(port_, token_request(), std::chrono::seconds(30)).status, 405);
    EXPECT_TRUE(writer.closed_unread_within(std::chrono::seconds(30)));
    EXPECT_FALSE(idle_a.closed_within(std::chrono::milliseconds(100)));
    EXPECT_FALSE(idle_b.closed_within(std::chrono::milliseconds(100)));
    person.send(kept_token_request(port_));
    EXPECT_EQ(person.read_answer().status, 405);
}

// Answers that callers without the token leave unread: abandoned once the reader has taken nothing for
// the write limit, and no more than an eighth of the cap of them written at once.
class UnreadAnswers : public McpServerTest {
protected:
    void SetUp() override { options_.max_connections = 16; }
};

TEST_F(UnreadAnswers, PastTheWritersShareTheLongestWritingIsAbandoned) {
    // Each writer asks for one answer larger than its connection holds, so it stays writing that answer;
    // the next one asks only once the answer before has begun to arrive, so the first writes the longest.
    const std::size_t size = more_than_buffers_hold();
    options_.write_deadline = std::chrono::seconds(60);  // only the share closes a writer here
    options_.router = [size](const mcp::McpRouterState& state,
                             mcp::McpRequest request) -> boost::asio::awaitable<mcp::McpAnswer> {
        if (request.path != "/large") co_return co_await mcp::route_mcp_request(state, std::move(request));
        co_return mcp::text_answer(200, std::string(size, 'x'));
    };
    ASSERT_TRUE(start(port_));
    const std::string request = http_request(port_, "GET", "/large");
    std::vector<std::unique_ptr<RawConnection>> writers;
    for (int i = 0; i < 3; ++i) {
        writers.push_back(std::make_unique<RawConnection>(port_));
        writers.back()->send(request);
        ASSERT_TRUE(writers.back()->arrived_within(std::chrono::seconds(30))) << i;
        // A next request that the writing server leaves unread: a close resets the connection then, which
        // the writer sees at once, where a plain close would wait behind the answer's unsent part.
        writers.back()->send(request);
    }
    EXPECT_TRUE(writers[0]->closed_unread_within(std::chrono::seconds(30)));
    EXPECT_FALSE(writers[1]->closed_unread_within(std::chrono::milliseconds(200)));
    EXPECT_FALSE(writers[2]->closed_unread_within(std::chrono::milliseconds(200)));
}

TEST_F(UnreadAnswers, AnAnswerNobodyTakesIsAbandoned) {
    options_.write_deadline = std::chrono::milliseconds(300);
    ASSERT_TRUE(start(port_));
    RawConnection writer(port_);
    send_unread_requests(writer, port_);
    // Not before the limit has passed since the answer's writing began, which was after the requests went.
    EXPECT_FALSE(writer.closed_unread_within(std::chrono::milliseconds(100)));
    EXPECT_TRUE(writer.closed_unread_within(std::chrono::seconds(30)));
    // A reader that takes its answers gets them all.
    RawConnection reader(port_);
    const std::string request = "GET /openapi.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    reader.send(request + request + request);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.read_answer().status, 200) << i;
}

TEST_F(ConnectionCap, TheOldestIdleConnectionMakesRoom) {
    // The server takes connections in the order they came: that is the order they were open in.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port_));
        if (i == 1) idle.back()->send("GET /mcp HTTP/1.1\r\n");  // a head that never ends waits as well
    }
    EXPECT_TRUE(idle[0]->closed_within(std::chrono::seconds(30)));
    EXPECT_EQ(raw_exchange(port_, token_request(), std::chrono::seconds(30)).status, 405);
    EXPECT_TRUE(idle[1]->closed_within(std::chrono::seconds(30)));
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(idle[i]->closed_within(std::chrono::milliseconds(100))) << i;
}

TEST_F(ConnectionCap, WhenNoneIsIdleTheNewConnectionCloses) {
    const std::string ping = R"({"id":7,"method":"ping"})";
    const std::string request = http_request(
        port_, "POST", "/mcp", {{"Authorization", "Bearer " + kTestToken}, {"Expect", "100-continue"}}, ping);
    std::vector<std::unique_ptr<RawConnection>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<RawConnection>(port_));
        busy.back()->send(request.substr(0, request.size() - ping.size()));
        // Told to go on: the server has read the head and waits for the body.
        ASSERT_EQ(busy.back()->read_answer().status, 100) << i;
        busy.back()->send(ping.substr(0, ping.size() - 1));  // the body's last byte still to come
    }
    EXPECT_EQ(raw_exchange(port_, token_request(), std::chrono::seconds(30)).status, 0);
    for (const auto& connection : busy) {
        connection->send("}");
        EXPECT_EQ(connection->read_answer().status, 200);
    }
}

}  // namespace
}  // namespace qv::test
