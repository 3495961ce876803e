/*
 * Answers a JSON-RPC method chosen by its name. The listings and the discovery answer are built as
 * trees, while a tool call returns text already written. An unknown tool is an RpcError, but a
 * tool that ran and refused is still a result, marked by isError. A name that matches nothing
 * yields MethodNotFound and leaves the wording to the caller.
 */
#include "mcp/rpc_methods.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "core/json/json.hpp"
#include "mcp/listings.hpp"
#include "mcp/protocol.hpp"
#include "mcp/rpc_envelope.hpp"
#include "mcp/tools/registry.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

// listing("prompts", {}) gives {"prompts":[],"ttlMs":3600000,"cacheScope":"private"}.
js::object listing(std::string_view member, js::array entries) {
    return js::object{{member, std::move(entries)}, {"ttlMs", kListingTtlMs}, {"cacheScope", "private"}};
}

js::object discovery() {
    js::object result = listing("supportedVersions", supported_versions_array());
    result["capabilities"] = js::object{{"tools", js::object{{"listChanged", false}}}};
    result["instructions"] = kInstructions;
    return result;
}

boost::asio::awaitable<RpcOutcome> call_tool(const McpRouterState& state, const js::value& params) {
    // Stays empty when params is no object or its name is no string; such a call then goes through
    // the same lookup as a wrong name.
    std::string name;
    js::value arguments = nullptr;
    if (const auto* object = params.if_object()) {
        if (const auto* given = object->if_contains("name"); given && given->is_string())
            name = std::string(given->get_string());
        // Copied whatever its JSON type; this function does not check the shape before dispatch.
        if (const auto* given = object->if_contains("arguments")) arguments = *given;
    }
    if (!find_tool(name)) {
        js::array available;
        for (const auto& definition : tool_registry())
            available.emplace_back(definition.name);
        co_return RpcError{rpc_code::kInvalidParams, "Unknown tool: " + name,
                           js::object{{"available", std::move(available)}, {"hint", "call tools/list"}}};
    }
    ToolOutcome outcome = co_await state.dispatch_tool(state, std::move(name), std::move(arguments));
    co_return tool_call_result(std::move(outcome));
}

}  // namespace

WrittenResult tool_call_result(ToolOutcome outcome) {
    WrittenResult result;
    // The members are JSON text, so these bare words become booleans in the answer.
    result.members.emplace("isError", outcome ? "false" : "true");
    // Both branches write the same text that the REST route sends as its body for this outcome.
    result.tool_answer =
        outcome ? tool_answer_json(std::move(*outcome)) : json::sorted_json(tool_error_object(outcome.error()));
    return result;
}

// Names are compared exactly, case included. params lives in this coroutine's frame, which keeps
// call_tool's reference to it valid while the tool runs.
boost::asio::awaitable<RpcOutcome> dispatch_rpc_method(const McpRouterState& state, std::string_view method,
                                                       js::value params) {
    if (method == "ping") co_return js::value(js::object{});
    if (method == "prompts/list") co_return js::value(listing("prompts", {}));
    if (method == "resources/list") co_return js::value(listing("resources", {}));
    if (method == "tools/list") co_return js::value(listing("tools", tool_list()));
    if (method == "server/discover") co_return js::value(discovery());
    if (method == "tools/call") co_return co_await call_tool(state, params);
    co_return MethodNotFound{};
}

}  // namespace qv::mcp
