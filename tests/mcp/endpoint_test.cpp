// The JSON-RPC endpoint over real loopback HTTP, one row of its response table at a time: exact status,
// body bytes and whether the legacy session header comes along. Tool calls reach a stand-in dispatcher
// that records them, so a request that must run nothing shows it.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "core/unicode/utf8.hpp"
#include "server_fixture.hpp"

namespace qv::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A bare member without surrounding braces, to be spliced into the expected results. It opens each
// of them because an underscore sorts before the lowercase letters. Its version has to match the
// one the server reports.
const std::string kMeta = R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"Quorvane","version":"0.5.6"}})";
const std::string kCurrent = "2026-07-28";

// Builds a `params` member whose `_meta` declares the protocol version. `extra` is placed in front
// of `_meta`, so it must be empty or end with a comma: `"name":"run_sql",` gives
// `"params":{"name":"run_sql","_meta":{…}}`. The caller adds the outer braces of the request.
std::string meta_params(std::string_view version, std::string_view extra = "") {
    return R"("params":{)" + std::string(extra) + R"("_meta":{"io.modelcontextprotocol/protocolVersion":")" +
           std::string(version) + R"("}})";
}

// The headers that go with meta_params(); both must be given the same version and method as the
// body. A tool call also needs `Mcp-Name`, which the tests append themselves.
Pairs current_headers(std::string_view method, std::string_view version = "2026-07-28") {
    return {{"MCP-Protocol-Version", std::string(version)}, {"Mcp-Method", std::string(method)}};
}

// Runs the server with a dispatcher that notes each tool call and gives a fixed outcome. After a
// request, calls() tells whether anything ran, which the answer alone would not show.
class Endpoint : public McpServerTest {
protected:
    void SetUp() override {
        // Set before start(), so the first request already meets this dispatcher. The lambda is a
        // coroutine: its name and arguments are taken by value and live in the coroutine frame,
        // but the captured `this` is read through the closure, which must outlive each running
        // call.
        dispatch_ = [this](const mcp::McpRouterState&, std::string name,
                           boost::json::value arguments) -> boost::asio::awaitable<mcp::ToolOutcome> {
            {
                // Requests are handled while the test thread waits for the answer, so the list is
                // shared between threads. The block ends the lock before the outcome is returned.
                std::lock_guard lock(mutex_);
                calls_.push_back(name + " " + json::sorted_json(arguments));
            }
            // `describe_table` is the one tool that fails here, to exercise the error shape; any
            // other name succeeds with two rows.
            if (name == "describe_table")
                co_return std::unexpected(mcp::ToolError{"unknown_table", "no such table", "search first"});
            co_return boost::json::value{{"rows", boost::json::array{1, 2}}};
        };
        ASSERT_TRUE(start(port_));
    }

    // Goes through ask(), so the requests carry the token and get past authentication to the
    // JSON-RPC handling.
    RawAnswer post(std::string_view body, Pairs headers = {}) { return ask("POST", "/mcp", std::move(headers), body); }

    // Returns a copy made under the lock, so a test can compare it without holding the mutex.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Checks one answer exactly. An empty body must come without a Content-Type, any other must be
// JSON. With `session` true, the header must be present and hold 32 lowercase hex digits, which is
// the form of an id made by the server; an id supplied by the client would not pass this pattern.
void expect_answer(const RawAnswer& answer, int status, std::string_view body, bool session) {
    EXPECT_EQ(answer.status, status);
    EXPECT_EQ(answer.body, body);
    if (body.empty())
        EXPECT_FALSE(answer.header("Content-Type"));
    else
        EXPECT_EQ(answer.header("Content-Type"), "application/json");
    const auto id = answer.header("mcp-session-id");
    EXPECT_EQ(id.has_value(), session);
    if (id) {
        EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{32}"))) << *id;
    }
}

// Without a declared protocol version, JSON-RPC errors still come with HTTP status 200, and each
// answer has a session header. The id is echoed with its own type, number or string, and is null
// when the request has none.
TEST_F(Endpoint, HandshakeEraMessagesAnswerInsideOkWithASession) {
    expect_answer(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), 200,
                  R"({"id":1,"jsonrpc":"2.0","result":{)" + kMeta + "}}", true);
    // A session id sent by the client comes back unchanged. It is compared directly because
    // expect_answer() accepts only the hex form.
    EXPECT_EQ(post(R"({"id":1,"method":"ping"})", {{"Mcp-Session-Id", "abc-123"}}).header("mcp-session-id"), "abc-123");
    // Neither this message nor the next has an id, yet their answers differ: the notification gets
    // 202 with no body, while a single `ping` is answered with a null id.
    expect_answer(post(R"({"method":"notifications/initialized"})"), 202, "", true);
    expect_answer(post(R"({"method":"ping"})"), 200, R"({"id":null,"jsonrpc":"2.0","result":{)" + kMeta + "}}", true);
    expect_answer(post(R"({"id":7})"), 200,
                  R"({"error":{"code":-32600,"message":"invalid request: no method"},"id":7,"jsonrpc":"2.0"})", true);
    // A method that is not a string is treated like a missing one.
    expect_answer(post(R"({"id":7,"method":12})"), 200,
                  R"({"error":{"code":-32600,"message":"invalid request: no method"},"id":7,"jsonrpc":"2.0"})", true);
    // Valid JSON that is not an object counts as a request without a method, not as a parse error,
    // and there is no id to echo.
    expect_answer(post("42"), 200,
                  R"({"error":{"code":-32600,"message":"invalid request: no method"},"id":null,"jsonrpc":"2.0"})",
                  true);
    // Method names are case-sensitive, and the message repeats the name as it was sent.
    expect_answer(post(R"({"id":"a","method":"Ping"})"), 200,
                  R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":"a","jsonrpc":"2.0"})", true);
    // Other methods keep their result type.
    expect_answer(post(R"({"id":2,"method":"prompts/list","params":{"cursor":"x"}})"), 200,
                  R"({"id":2,"jsonrpc":"2.0","result":{)" + kMeta +
                      R"(,"cacheScope":"private","prompts":[],"resultType":"complete","ttlMs":3600000}})",
                  true);
}

TEST_F(Endpoint, BatchesAreHandshakeEraOnly) {
    // An empty batch leaves nothing to answer, so it ends like a notification.
    expect_answer(post("[]"), 202, "", true);
    // Three messages give two answers, in the order of the requests. The middle one has no id and
    // gets no entry, although its method is unknown. The error stays inside the array while the
    // HTTP status is 200.
    expect_answer(
        post(R"([{"id":1,"method":"ping"},{"method":"nothing/here"},{"id":2,"method":"nothing/there"}])"), 200,
        R"([{"id":1,"jsonrpc":"2.0","result":{)" + kMeta +
            R"(}},{"error":{"code":-32601,"message":"method not found: nothing/there"},"id":2,"jsonrpc":"2.0"}])",
        true);
    // The batch is refused as a whole, so the answer is one object and not an array, and its id is
    // null.
    const std::string refusal =
        R"({"error":{"code":-32600,"message":"batches are not part of protocol 2026-07-28; send one request per POST"},"id":null,"jsonrpc":"2.0"})";
    // Only the second entry declares the current protocol. The first would be a valid call by
    // itself, so the empty call list shows that the refusal comes before any entry is run.
    expect_answer(post(R"([{"id":1,"method":"tools/call","params":{"name":"run_sql"}},{"id":2,"method":"tools/call",)" +
                       meta_params(kCurrent, R"("name":"run_sql",)") + "}]"),
                  400, refusal, false);
    EXPECT_TRUE(calls().empty());
    // The header alone is enough for the refusal, even if no entry has `_meta`.
    expect_answer(post(R"([{"id":1,"method":"ping"}])", {{"MCP-Protocol-Version", kCurrent}}), 400, refusal, false);
}

TEST_F(Endpoint, CurrentProtocolRequestsAnswerWithTheirOwnStatus) {
    // The id is inserted as raw JSON text, so "null" makes an explicit null id. Such a request is
    // still answered with 200, unlike one that has no id at all.
    const auto ping = [](std::string_view id) {
        return R"({"id":)" + std::string(id) + R"(,"method":"ping",)" + meta_params(kCurrent) + "}";
    };
    expect_answer(post(ping("null"), current_headers("ping")), 200,
                  R"({"id":null,"jsonrpc":"2.0","result":{)" + kMeta + R"(,"resultType":"complete"}})", false);
    // `initialize` is an unknown method once a version is declared in the request, and the message
    // names the version that was declared.
    expect_answer(
        post(R"({"id":1,"method":"initialize",)" + meta_params(kCurrent) + "}", current_headers("initialize")), 404,
        R"({"error":{"code":-32601,"message":"method not found: initialize — a request declaring protocol 2026-07-28 has no handshake; call any method directly, or use a legacy version (2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05) with initialize"},"id":1,"jsonrpc":"2.0"})",
        false);
    // An older version declared the stateless way is served statelessly.
    expect_answer(
        post(R"({"id":1,"method":"initialize",)" + meta_params("2025-06-18") + "}",
             current_headers("initialize", "2025-06-18")),
        404,
        R"({"error":{"code":-32601,"message":"method not found: initialize — a request declaring protocol 2025-06-18 has no handshake; call any method directly, or use a legacy version (2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05) with initialize"},"id":1,"jsonrpc":"2.0"})",
        false);
    // The same error code as in the handshake era, but here the HTTP status is 404 and no session
    // header is sent.
    expect_answer(post(R"({"id":3,"method":"nope",)" + meta_params(kCurrent) + "}", current_headers("nope")), 404,
                  R"({"error":{"code":-32601,"message":"method not found: nope"},"id":3,"jsonrpc":"2.0"})", false);
    // The body lacks both a usable method and `_meta`. The answer names the method, so that check
    // comes before the one for the version in the body.
    expect_answer(post(R"({"id":1,"method":5})", current_headers("5")), 400,
                  R"({"error":{"code":-32600,"message":"invalid request: no method"},"id":1,"jsonrpc":"2.0"})", false);
    // The header alone decides this case. The answer returns the requested version along with the
    // supported ones, so a client can pick another.
    expect_answer(
        post(R"({"id":1,"method":"ping"})", {{"MCP-Protocol-Version", "2030-01-01"}}), 400,
        R"({"error":{"code":-32022,"data":{"requested":"2030-01-01","supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"]},"message":"Unsupported protocol version"},"id":1,"jsonrpc":"2.0"})",
        false);
    // The header declares the current protocol but the body does not, which is an error and no
    // fallback to the handshake era.
    expect_answer(
        post(R"({"id":1,"method":"ping"})", {{"MCP-Protocol-Version", kCurrent}}), 400,
        R"({"error":{"code":-32020,"message":"the request body has no `params._meta.io.modelcontextprotocol/protocolVersion`; a 2026-07-28 request carries its protocol version in _meta and in the MCP-Protocol-Version header"},"id":1,"jsonrpc":"2.0"})",
        false);
}

TEST_F(Endpoint, CurrentProtocolNotificationsRunNothingAfterTheHeaderChecks) {
    // There is no `id`, which makes this tool call a notification.
    const std::string call = R"({"method":"tools/call",)" + meta_params(kCurrent, R"("name":"run_sql",)") + "}";
    Pairs headers = current_headers("tools/call");
    headers.emplace_back("Mcp-Name", "run_sql");
    expect_answer(post(call, headers), 202, "", false);
    // Only `Mcp-Method` differs from the body. The mismatch is answered with 400 although the
    // message is a notification, so the headers are checked before it is dropped.
    expect_answer(
        post(call, {{"MCP-Protocol-Version", kCurrent}, {"Mcp-Method", "tools/list"}, {"Mcp-Name", "run_sql"}}), 400,
        R"({"error":{"code":-32020,"message":"Header mismatch: Mcp-Method header value 'tools/list' does not match body value 'tools/call'"},"id":null,"jsonrpc":"2.0"})",
        false);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Endpoint, ToolCallsReachTheDispatcherAndComeBackAsResults) {
    const std::string call = R"({"id":4,"method":"tools/call",)" +
                             meta_params(kCurrent, R"("name":"run_sql","arguments":{"sql":"x"},)") + "}";
    Pairs headers = current_headers("tools/call");
    // `Mcp-Name` may come in the `=?base64?…?=` form. The server has to decode it before comparing
    // it with `params.name`, or this call would end as a header mismatch.
    headers.emplace_back("Mcp-Name", "=?base64?cnVuX3NxbA==?=");
    // The outcome appears twice: as JSON text inside `content`, hence the escaped quotes, and as a
    // plain value in `structuredContent`.
    expect_answer(
        post(call, headers), 200,
        R"({"id":4,"jsonrpc":"2.0","result":{)" + kMeta +
            R"(,"content":[{"text":"{\"rows\":[1,2]}","type":"text"}],"isError":false,"resultType":"complete","structuredContent":{"rows":[1,2]}}})",
        false);
    // A tool that fails is still a JSON-RPC result, marked by `isError`, and not a JSON-RPC error.
    // The three texts of the ToolError become `error`, `message` and `hint`.
    expect_answer(
        post(R"({"id":5,"method":"tools/call","params":{"name":"describe_table"}})"), 200,
        R"({"id":5,"jsonrpc":"2.0","result":{)" + kMeta +
            R"(,"content":[{"text":"{\"error\":\"unknown_table\",\"hint\":\"search first\",\"message\":\"no such table\"}","type":"text"}],"isError":true,"resultType":"complete","structuredContent":{"error":"unknown_table","hint":"search first","message":"no such table"}}})",
        true);
    // The second request had no `arguments`, and the dispatcher receives null for them, not an
    // empty object.
    EXPECT_EQ(calls(), (std::vector<std::string>{R"(run_sql {"sql":"x"})", "describe_table null"}));

    // A name no tool has: -32602 with every name, and nothing runs.
    for (const std::string params : {"", R"(,"params":{"name":7})", R"(,"params":{"name":"Run_sql"})"}) {
        SCOPED_TRACE(params);
        // Each `params` text is empty or begins with a comma, because it is appended right after
        // the method. The cases are no name, a name that is a number and a name in the wrong case.
        const RawAnswer answer = post(R"({"id":6,"method":"tools/call")" + params + "}");
        EXPECT_EQ(answer.status, 200);
        // Only a name that is a string is repeated in the message; in the other two cases it ends
        // after the colon and space.
        const std::string name = params.find("Run_sql") != std::string::npos ? "Run_sql" : "";
        // The available names are written out here, so registering another tool means extending
        // this text at the same position.
        EXPECT_EQ(
            answer.body,
            R"({"error":{"code":-32602,"data":{"available":["list_connections","run_sql","fetch_rows","search_tables","describe_table","create_connection","update_connection","delete_connection","atp_run_sql","atp_search_tables","atp_describe_table","atp_get_source"],"hint":"call tools/list"},"message":"Unknown tool: )" +
                name + R"("},"id":6,"jsonrpc":"2.0"})");
    }
    // Still the two calls from above, so none of the three unknown names reached the dispatcher.
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(Endpoint, BodiesThatAreNotJsonAreParseErrors) {
    // An empty body, two that break off early, and one that is complete but has the byte 0xFF
    // inside a string, which is not valid UTF-8. The last is an ordinary literal because a raw one
    // would not turn `\xFF` into that byte.
    for (std::string_view body : {"", "{", R"({"id":1,)", "{\"id\":1,\"method\":\"ping\xFF\"}"}) {
        SCOPED_TRACE(std::string(body));
        const RawAnswer answer = post(body);
        EXPECT_EQ(answer.status, 400);
        // Only the fixed start, the position and the end of the answer are checked, which leaves
        // the parser's own wording open.
        EXPECT_TRUE(answer.body.starts_with(R"({"error":{"code":-32700,"message":"parse error: )")) << answer.body;
        // None of the bodies has a line break, so the line is 1 each time; the column differs and
        // is not compared.
        EXPECT_NE(answer.body.find(" at line 1 column "), std::string::npos) << answer.body;
        // The message must not pass on the invalid byte from the request, or the answer would not
        // be valid JSON text itself.
        EXPECT_TRUE(unicode::is_valid_utf8(answer.body));
        // The id is null even where the broken text already shows `"id":1`, since nothing is taken
        // from a body that failed to parse.
        EXPECT_TRUE(answer.body.ends_with(R"("},"id":null,"jsonrpc":"2.0"})")) << answer.body;
        EXPECT_FALSE(answer.header("mcp-session-id"));
    }
}

}  // namespace
}  // namespace qv::test
