#include "mcp/tools/oic/calls.hpp"

#include "core/json/json.hpp"
#include "mcp/tools/activity.hpp"
#include "oic/paths.hpp"

namespace qv::mcp {

namespace js = boost::json;

boost::asio::awaitable<ToolResult<std::string>> oic_call_with_activity(OicCaller caller, std::string label,
                                                                       oic::OicRequest request) {
    ActivityCall activity(caller.backend, std::string(caller.tool), caller.connection.nickname, std::move(label));
    auto body = co_await caller.backend.oic_request(caller.connection, std::move(request));
    if (!body) {
        activity.failed(body.error());
        co_return std::unexpected(ToolError{"oic_failed", std::move(body.error()), std::nullopt});
    }
    activity.finished();
    co_return std::move(*body);
}

boost::asio::awaitable<ToolResult<js::value>> oic_get_json(OicCaller caller, std::string label,
                                                           oic::OicRequest request) {
    auto body = co_await oic_call_with_activity(caller, std::move(label), std::move(request));
    if (!body) co_return std::unexpected(std::move(body.error()));
    auto parsed = json::parse_value_text(*body);
    if (!parsed)
        co_return std::unexpected(ToolError{"bad_response", std::string(kOicBadJson) + parsed.error(), std::nullopt});
    co_return std::move(*parsed);
}

bool oic_page_has_more(const js::value& answer) {
    const auto* page = answer.if_object();
    if (!page) return false;
    const auto* more = page->if_contains("hasMore");
    const auto* items = page->if_contains("items");
    return more && more->is_bool() && more->get_bool() && items && items->is_array() && !items->get_array().empty();
}

boost::asio::awaitable<ToolResult<OicListed>> oic_list_all(OicCaller caller, OicListRequest list) {
    const std::string label = list.filter ? *list.filter : std::string("(all)");
    OicListed listed;
    std::uint32_t offset = 0;
    std::uint32_t pages = 0;
    bool more = false;
    for (;;) {
        ++pages;
        oic::OicRequest request;
        request.path = list.path;
        request.query = list.page_query(offset);
        auto answer = co_await oic_get_json(caller, label, std::move(request));
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        for (auto& row : list.read_rows(*answer))
            if (!list.filter || oic::oic_row_matches_filter(row, *list.filter)) listed.rows.push_back(std::move(row));
        more = oic_page_has_more(*answer);
        if (listed.rows.size() >= list.limit || !more || pages >= kOicPageCap) break;
        offset += oic::kPageSize;
    }
    // A walk that stopped while the instance still had pages to give is not the whole list, even when no
    // row was cut (exactly `limit` collected, or the page cap reached first).
    const bool cut = listed.rows.size() > list.limit;
    if (cut) listed.rows.resize(list.limit);
    listed.complete = !cut && !more;
    co_return listed;
}

}  // namespace qv::mcp
