#include "mcp/endpoint.hpp"

#include <boost/json/object.hpp>

#include "core/json/json.hpp"
#include "mcp/rpc_envelope.hpp"

namespace qv::mcp {

McpAnswer rpc_refusal(unsigned status, std::int64_t code, std::string_view message) {
    return json_answer(status, json::sorted_json(rpc_error(nullptr, code, message)));
}

boost::asio::awaitable<McpAnswer> handle_mcp_request(const McpRouterState& state, const McpRequest& request,
                                                     std::optional<std::string> path_token, TokenQuery query) {
    if (!origin_is_local(request.headers, state.page_origin))
        co_return rpc_refusal(403, rpc_code::kInvalidRequest, text::kOriginNotAllowed);
    if (auto allowed = check_bearer_token(state, request.headers, path_token, query.token); !allowed)
        co_return std::move(allowed.error());

    if (request.method == "GET") {
        boost::json::object body;
        body["error"] = "no_stream";
        body["message"] = text::kNoStream;
        co_return json_answer(405, json::sorted_json(body));
    }
    if (request.method == "DELETE") co_return empty_answer(200);
    if (request.method != "POST") co_return empty_answer(405);
    // The JSON-RPC messages themselves are not served yet.
    co_return empty_answer(501);
}

}  // namespace qv::mcp
