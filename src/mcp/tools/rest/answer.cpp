#include "mcp/tools/rest/answer.hpp"

#include <string>

#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"
#include "mcp/http_types.hpp"
#include "mcp/tools/activity.hpp"

namespace qv::mcp {

namespace {

// Null for no body; the JSON value it holds; otherwise its text with every bad sequence replaced. A body
// past the limit is cut there and never parsed.
boost::json::value inline_body(const std::string& body) {
    if (body.empty()) return nullptr;
    if (body.size() > kRestInlineLimit)
        return boost::json::string(unicode::lossy_utf8(body.substr(0, kRestInlineLimit)));
    if (auto parsed = read_json_body(body)) return std::move(*parsed);
    return boost::json::string(unicode::lossy_utf8(body));
}

}  // namespace

boost::asio::awaitable<std::expected<query::FusionRestResponse, ToolError>> rest_call_with_activity(
    McpBackend& backend, std::string_view tool, const connections::Connection& connection,
    query::FusionRestRequest request) {
    std::string what = std::string(query::rest_method_name(request.method)) + " " + request.path;
    ActivityCall activity(backend, std::string(tool), connection.nickname, std::move(what));
    // Made before the co_await (see `await_remote`); a call abandoned meanwhile ends here, without a closing event.
    auto remote = await_remote(backend.fusion_rest_request(connection, std::move(request)));
    auto response = co_await std::move(remote);
    if (!response) {
        activity.failed(response.error());
        co_return std::unexpected(ToolError{"rest_failed", std::move(response.error()), std::nullopt});
    }
    activity.finished();
    co_return std::move(*response);
}

boost::json::object rest_answer(std::string_view nickname, std::string_view path,
                                const query::FusionRestResponse& response, std::uint64_t duration_ms) {
    const bool truncated = response.body.size() > kRestInlineLimit;
    boost::json::object answer;
    answer["connection"] = nickname;
    answer["path"] = path;
    answer["status"] = response.status;
    answer["contentType"] = response.content_type;
    answer["sizeBytes"] = static_cast<std::uint64_t>(response.body.size());
    answer["truncated"] = truncated;
    answer["body"] = inline_body(response.body);
    answer["durationMs"] = duration_ms;
    if (truncated) answer["hint"] = text::kRestTruncatedHint;
    return answer;
}

}  // namespace qv::mcp
