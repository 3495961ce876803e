// Drives tool calls the way the server does (through `dispatch_tool_call`) against the fake backend,
// with the statuses the window would report set by the test. Every family's tool tests use it.
#pragma once
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "mcp/fake_backend.hpp"
#include "mcp/router_state.hpp"
#include "mcp/server_fixture.hpp"

namespace qv::test {

// A stored connection; `roles` among "data", "bip", "rest", "oic", "atp".
inline connections::Connection tool_connection(std::string nickname, std::string id,
                                               std::initializer_list<std::string_view> roles,
                                               std::string kind = "fusion") {
    connections::Connection connection;
    connection.id = std::move(id);
    connection.nickname = std::move(nickname);
    connection.base_url = "https://pod.example.com";
    connection.username = "user";
    connection.password = "secret";
    connection.kind = std::move(kind);
    for (const auto role : roles) {
        if (role == "data") connection.mcp_data = true;
        if (role == "bip") connection.mcp_bip = true;
        if (role == "rest") connection.mcp_rest = true;
        if (role == "oic") connection.mcp_oic = true;
        if (role == "atp") connection.mcp_atp = true;
    }
    return connection;
}

class ToolHarness {
public:
    ToolHarness() {
        context.backend = backend;
        context.shared = shared;
    }

    // Calls go to `replacement` (a fake with answers of its own) from now on.
    void use_backend(std::shared_ptr<FakeBackend> replacement) {
        backend = replacement;
        context.backend = std::move(replacement);
    }

    // Stores the connection and, unless `status` is empty, reports it with that status.
    void add(connections::Connection connection, std::string status = "connected") {
        if (!status.empty()) mcp::set_connection_status(*shared, connection.id, std::move(status));
        backend->connections.push_back(std::move(connection));
    }

    // One call as tools/call and POST /api/{tool} make it; `arguments` is JSON text ("" for none).
    mcp::ToolOutcome call(std::string name, std::string_view arguments = "") {
        boost::json::value parsed = arguments.empty() ? boost::json::value(nullptr) : boost::json::parse(arguments);
        return run_io(mcp::dispatch_tool_call(context, std::move(name), std::move(parsed)));
    }

    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<mcp::McpShared> shared = std::make_shared<mcp::McpShared>();
    mcp::McpRouterState context;
};

// The refusal as compact JSON in key order, or "answer <json>" when the call was answered.
inline std::string refusal_of(const mcp::ToolOutcome& outcome) {
    if (outcome) return "answer " + mcp::tool_answer_json(*outcome);
    return json::sorted_json(mcp::tool_error_object(outcome.error()));
}

inline std::string answer_of(const mcp::ToolOutcome& outcome) {
    if (!outcome) return "refused " + json::sorted_json(mcp::tool_error_object(outcome.error()));
    return mcp::tool_answer_json(*outcome);
}

}  // namespace qv::test
