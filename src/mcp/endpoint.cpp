/*
 * Answers JSON-RPC over HTTP: checks the caller, parses the POST body and lets is_legacy_message
 * choose between the two protocol eras. Handshake-era messages, alone or in a batch, go through
 * answer_legacy and leave with a session header. A current-era message goes through
 * answer_current, which checks version and headers before anything runs and adds no session
 * header. Both pass methods to dispatch_rpc_method and write its outcome as an envelope. The
 * coroutines hold the state and the request by reference, so both must outlive the await.
 */
#include "mcp/endpoint.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"
#include "mcp/protocol.hpp"
#include "mcp/rpc_envelope.hpp"
#include "mcp/rpc_methods.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

constexpr std::string_view kNoMethod = "invalid request: no method";
constexpr std::string_view kNoBatches = "batches are not part of protocol 2026-07-28; send one request per POST";

// The members a message is read by; a message that is not an object has none of them.
struct Message {
    // A copy, so it can be moved into the answer; it stays null when the message has no id.
    js::value id = nullptr;
    // Tells a missing id from an explicit `"id": null`, which `id` alone cannot.
    bool has_id = false;
    // Points into the parsed value, which must therefore outlive the Message.
    const js::string* method = nullptr;
    js::value params = nullptr;
};

Message read_message(const js::value& value) {
    Message message;
    const auto* object = value.if_object();
    if (!object) return message;
    if (const auto* id = object->if_contains("id")) {
        message.id = *id;
        message.has_id = true;
    }
    // A method that is not a string, such as 5, gives a null pointer and is treated like a missing
    // one.
    if (const auto* method = object->if_contains("method")) message.method = method->if_string();
    if (const auto* params = object->if_contains("params")) message.params = *params;
    return message;
}

std::string method_not_found(std::string_view method) {
    return "method not found: " + std::string(method);
}

js::value error_envelope(js::value id, RpcError error) {
    return rpc_error(std::move(id), error.code, error.message, std::move(error.data));
}

// The body of a method's result: the envelope written sorted, from a value or from written members.
std::string result_envelope(js::value id, RpcOutcome outcome) {
    if (auto* written = std::get_if<WrittenResult>(&outcome)) return write_rpc_result(id, std::move(*written));
    // MethodNotFound and RpcError must be handled before this call: std::get throws on an outcome
    // that holds neither kind of result.
    return json::sorted_json(wrap_rpc_result(std::move(id), std::move(std::get<js::value>(outcome))));
}

// One handshake-era message: its answer written sorted, or none for a notification that gets none.
boost::asio::awaitable<std::optional<std::string>> answer_legacy(const McpRouterState& state, const js::value& value) {
    Message message = read_message(value);
    if (!message.method)
        co_return json::sorted_json(rpc_error(std::move(message.id), rpc_code::kInvalidRequest, kNoMethod));
    // Views the parsed value, not `message`, so it stays valid after the id and params are moved
    // out.
    const std::string_view method(message.method->data(), message.method->size());
    // Answered before dispatch, as the handshake belongs to this era alone; answer_current has no
    // such branch.
    if (method == "initialize")
        co_return json::sorted_json(wrap_rpc_result(std::move(message.id), answer_initialize(message.params)));
    RpcOutcome outcome = co_await dispatch_rpc_method(state, method, std::move(message.params));
    if (std::holds_alternative<MethodNotFound>(outcome)) {
        // An unknown method without an id is a notification, and JSON-RPC gives those no answer,
        // not even an error.
        if (!message.has_id) co_return std::nullopt;
        co_return json::sorted_json(
            rpc_error(std::move(message.id), rpc_code::kMethodNotFound, method_not_found(method)));
    }
    if (auto* error = std::get_if<RpcError>(&outcome))
        co_return json::sorted_json(error_envelope(std::move(message.id), std::move(*error)));
    // The handshake-era clients read ping's result as an empty object that may carry `_meta` only.
    if (method == "ping") {
        // Wrapped as a value, not as text, so that `resultType` can be taken out before writing.
        // This relies on ping's outcome being a js::value.
        js::value envelope = wrap_rpc_result(std::move(message.id), std::move(std::get<js::value>(outcome)));
        envelope.as_object()["result"].as_object().erase("resultType");
        co_return json::sorted_json(envelope);
    }
    co_return result_envelope(std::move(message.id), std::move(outcome));
}

McpAnswer with_session(McpAnswer answer, const Headers& headers) {
    answer.headers.push_back(ensure_session_id(headers));
    return answer;
}

McpAnswer json_of(unsigned status, const js::value& value) {
    return json_answer(status, json::sorted_json(value));
}

boost::asio::awaitable<McpAnswer> answer_batch(const McpRouterState& state, const Headers& headers,
                                               const js::array& batch) {
    // The whole batch is checked before its first message runs, so a refused batch has had no
    // effect.
    for (const auto& element : batch)
        if (!is_legacy_message(headers, element)) co_return rpc_refusal(400, rpc_code::kInvalidRequest, kNoBatches);
    // The answers are written one by one and joined as the array's text.
    std::string answers;
    // Messages run one after another, so answers keep the batch's order. With answers A and B and
    // a notification between them, the text grows from `[A` to `[A,B` and is closed below.
    for (const auto& element : batch) {
        std::optional<std::string> answer = co_await answer_legacy(state, element);
        if (!answer) continue;
        answers += answers.empty() ? '[' : ',';
        answers += *answer;
    }
    // Reached when the batch held only unanswered notifications, and also for an empty array.
    if (answers.empty()) co_return with_session(empty_answer(202), headers);
    answers += ']';
    co_return with_session(json_answer(200, std::move(answers)), headers);
}

boost::asio::awaitable<McpAnswer> answer_current(const McpRouterState& state, const Headers& headers,
                                                 const js::value& value) {
    Message message = read_message(value);
    if (!message.method) co_return json_of(400, rpc_error(std::move(message.id), rpc_code::kInvalidRequest, kNoMethod));
    const std::string_view method(message.method->data(), message.method->size());
    // An owned copy, quoted back as `requested` when the version is not supported.
    const std::string declared = declared_protocol_version(headers, value);
    if (!is_supported_protocol(declared))
        co_return json_of(
            400, rpc_error(std::move(message.id), rpc_code::kUnsupportedVersion, "Unsupported protocol version",
                           js::object{{"requested", declared}, {"supported", supported_versions_array()}}));
    if (auto checked = check_mcp_headers(headers, value, method); !checked)
        co_return json_of(400, rpc_error(std::move(message.id), rpc_code::kHeaderMismatch, checked.error()));
    // A notification is accepted once its version and headers pass, but it is not dispatched.
    if (!message.has_id) co_return empty_answer(202);
    RpcOutcome outcome = co_await dispatch_rpc_method(state, method, std::move(message.params));
    if (std::holds_alternative<MethodNotFound>(outcome)) {
        // `initialize` gets a text of its own, made from the declared version, in place of the
        // general one.
        const std::string text = method == "initialize" ? initialize_refusal_text(declared) : method_not_found(method);
        co_return json_of(404, rpc_error(std::move(message.id), rpc_code::kMethodNotFound, text));
    }
    // The method was found and gave an error, so the HTTP status is 200 and the error is in the
    // envelope.
    if (auto* error = std::get_if<RpcError>(&outcome))
        co_return json_of(200, error_envelope(std::move(message.id), std::move(*error)));
    co_return json_answer(200, result_envelope(std::move(message.id), std::move(outcome)));
}

}  // namespace

// The id is null because these refusals are not tied to one readable request.
McpAnswer rpc_refusal(unsigned status, std::int64_t code, std::string_view message) {
    return json_answer(status, json::sorted_json(rpc_error(nullptr, code, message)));
}

// The origin comes first, so a page from elsewhere gets 403 whether or not its token is right.
// None means the request may go on.
std::optional<McpAnswer> refuse_mcp_caller(const McpRouterState& state, const Headers& headers,
                                           std::optional<std::string_view> path_token,
                                           std::optional<std::string_view> query_token) {
    if (!origin_is_local(headers, state.page_origin))
        return rpc_refusal(403, rpc_code::kInvalidRequest, text::kOriginNotAllowed);
    if (auto allowed = check_bearer_token(state, headers, path_token, query_token); !allowed)
        return std::move(allowed.error());
    return std::nullopt;
}

// The path token and query are taken by value, so the views passed to the check point at strings
// this coroutine owns.
boost::asio::awaitable<McpAnswer> handle_mcp_request(const McpRouterState& state, const McpRequest& request,
                                                     std::optional<std::string> path_token, TokenQuery query) {
    if (auto refusal = refuse_mcp_caller(state, request.headers, path_token, query.token))
        co_return std::move(*refusal);
    co_return co_await answer_mcp_request(state, request);
}

// Does not check the caller: refuse_mcp_caller has to have passed first, as handle_mcp_request
// arranges.
boost::asio::awaitable<McpAnswer> answer_mcp_request(const McpRouterState& state, const McpRequest& request) {
    if (request.method == "GET") {
        co_return json_of(405, js::object{{"error", "no_stream"}, {"message", text::kNoStream}});
    }
    // No session is stored here, so a client ending one is told 200 and nothing is removed.
    if (request.method == "DELETE") co_return empty_answer(200);
    if (request.method != "POST") co_return empty_answer(405);

    auto body = read_json_body(request.body);
    if (!body) co_return rpc_refusal(400, rpc_code::kParseError, "parse error: " + body.error());
    // An array goes to the batch path whatever its era; current-era elements are refused there.
    if (const auto* batch = body->if_array()) co_return co_await answer_batch(state, request.headers, *batch);
    if (!is_legacy_message(request.headers, *body)) co_return co_await answer_current(state, request.headers, *body);
    std::optional<std::string> answer = co_await answer_legacy(state, *body);
    if (answer) co_return with_session(json_answer(200, std::move(*answer)), request.headers);
    co_return with_session(empty_answer(202), request.headers);
}

}  // namespace qv::mcp
