// The routes and their guards over real loopback HTTP, against a server started as the program starts
// it: exact statuses, bodies and headers.
#include <gtest/gtest.h>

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
    // A chunked body that grows past the limit.
    std::string chunked = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 3; ++i)
        chunked += "100000\r\n" + std::string(1u << 20, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(raw_exchange(port_, chunked).status, 413);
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
    const std::string request = "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                "\r\nAuthorization: Bearer " + kTestToken + "\r\n\r\n";
    connection.send(request + request);
    EXPECT_EQ(connection.read_answer().body, kNoStream);
    EXPECT_EQ(connection.read_answer().body, kNoStream);
    connection.send(request);
    EXPECT_EQ(connection.read_answer().status, 405);
}

}  // namespace
}  // namespace qv::test
