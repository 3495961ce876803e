#include "mcp/tools/oic/calls.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <memory>

#include "core/json/json.hpp"
#include "mcp/tools/activity.hpp"
#include "oic/paths.hpp"

namespace qv::mcp {

namespace js = boost::json;

// Room for a page of 100 items as read (a page of integrations takes about a third of this); a larger
// page takes more blocks, let go with the page.
constexpr std::size_t kOicPageMemory = 256 * 1024;

boost::asio::awaitable<ToolResult<std::string>> oic_call_with_activity(OicCaller caller, std::string label,
                                                                       oic::OicRequest request) {
    ActivityCall activity(caller.backend, std::string(caller.tool), caller.connection.nickname, std::move(label));
    // Made before the co_await (see `await_remote`); a call abandoned meanwhile ends here, without a closing event.
    auto remote = await_remote(caller.backend.oic_request(caller.connection, std::move(request)));
    auto body = co_await std::move(remote);
    if (!body) {
        activity.failed(body.error());
        co_return std::unexpected(ToolError{"oic_failed", std::move(body.error()), std::nullopt});
    }
    activity.finished();
    co_return std::move(*body);
}

boost::asio::awaitable<ToolResult<js::value>> oic_get_json(OicCaller caller, std::string label, oic::OicRequest request,
                                                           js::storage_ptr storage) {
    auto body = co_await oic_call_with_activity(caller, std::move(label), std::move(request));
    if (!body) co_return std::unexpected(std::move(body.error()));
    auto parsed = json::parse_value_text(*body, std::move(storage));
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

boost::asio::awaitable<ToolResult<OicListed>> oic_list_all(OicCaller caller, OicListRequest list, OicKeep keep) {
    const std::string label = list.filter ? *list.filter : std::string("(all)");
    OicListed listed;
    std::uint32_t offset = 0;
    std::uint32_t pages = 0;
    bool more = false;
    bool cut = false;
    // Every page is read into one block of memory, used again for the next: reading a page makes next to no
    // allocations of its own, and letting it go frees nothing piece by piece.
    const auto page_memory = std::make_unique_for_overwrite<unsigned char[]>(kOicPageMemory);
    for (;;) {
        ++pages;
        oic::OicRequest request;
        request.path = list.path;
        request.query = list.page_query(offset);
        js::monotonic_resource arena(page_memory.get(), kOicPageMemory);  // outlives the page's value below
        auto answer = co_await oic_get_json(caller, label, std::move(request), &arena);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        const auto* page = answer->if_object();
        const auto* items = page ? page->if_contains("items") : nullptr;
        if (items && items->is_array())
            for (const auto& item : items->get_array()) {
                if (list.filter && !oic::oic_item_matches_filter(list.kind, item, *list.filter)) continue;
                if (listed.count == list.limit) {
                    cut = true;  // one match more than the limit: the list is cut
                    break;
                }
                keep(item);
                ++listed.count;
            }
        more = oic_page_has_more(*answer);
        if (listed.count >= list.limit || !more || pages >= kOicPageCap) break;
        offset += oic::kPageSize;
    }
    // A walk that stopped while the instance still had pages to give is not the whole list, even when no
    // row was cut (exactly `limit` collected, or the page cap reached first).
    listed.complete = !cut && !more;
    co_return listed;
}

}  // namespace qv::mcp
