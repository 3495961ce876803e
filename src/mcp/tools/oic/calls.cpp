#include "mcp/tools/oic/calls.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

#include "core/json/json.hpp"
#include "mcp/tools/activity.hpp"
#include "oic/paths.hpp"

namespace qv::mcp {

namespace js = boost::json;
using namespace boost::asio::experimental::awaitable_operators;

// Room for a page of 100 items as read (a page of integrations takes about a third of this); a larger
// page takes more blocks, let go with the page.
constexpr std::size_t kOicPageMemory = 256 * 1024;

namespace {

// An answer's body as one JSON value made with `storage`, or `bad_response`.
ToolResult<js::value> parse_answer(const std::string& body, js::storage_ptr storage) {
    auto parsed = json::parse_value_text(body, std::move(storage));
    if (!parsed)
        return std::unexpected(ToolError{"bad_response", std::string(kOicBadJson) + parsed.error(), std::nullopt});
    return std::move(*parsed);
}

oic::OicRequest page_request(const OicListRequest& list, std::uint32_t offset) {
    oic::OicRequest request;
    request.path = list.path;
    request.query = list.page_query(offset);
    return request;
}

// What reading one page found: whether the instance has more, and its count of all items.
struct PageRead {
    bool more = false;
    std::optional<std::uint64_t> total;
};

// Reads one page's body into `storage` and hands on its kept items (see `oic_list_all`).
ToolResult<PageRead> read_page(const std::string& body, js::storage_ptr storage, const OicListRequest& list,
                               const OicKeep& keep, OicListed& listed, bool& cut) {
    auto answer = parse_answer(body, std::move(storage));
    if (!answer) return std::unexpected(std::move(answer.error()));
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
    return PageRead{oic_page_has_more(*answer), oic_whole_count(*answer, "totalResults")};
}

boost::asio::awaitable<ToolResult<PageRead>> read_page_async(const std::string& body, js::storage_ptr storage,
                                                             const OicListRequest& list, const OicKeep& keep,
                                                             OicListed& listed, bool& cut) {
    co_return read_page(body, std::move(storage), list, keep, listed, cut);
}

}  // namespace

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
    co_return parse_answer(*body, std::move(storage));
}

std::optional<std::uint64_t> oic_whole_count(const js::value& answer, std::string_view key) {
    const auto* object = answer.if_object();
    const auto* count = object ? object->if_contains(key) : nullptr;
    if (!count) return std::nullopt;
    if (count->is_uint64()) return count->get_uint64();
    if (count->is_int64() && count->get_int64() >= 0) return static_cast<std::uint64_t>(count->get_int64());
    if (count->is_double()) {
        const double number = count->get_double();
        if (number >= 0 && number < 1.8e19 && std::floor(number) == number) return static_cast<std::uint64_t>(number);
    }
    return std::nullopt;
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
    std::uint32_t pages = 1;
    bool more = false;
    bool cut = false;
    std::optional<std::uint64_t> total;
    // Every page is read into one block of memory, used again for the next: reading a page makes next to no
    // allocations of its own, and letting it go frees nothing piece by piece.
    const auto page_memory = std::make_unique_for_overwrite<unsigned char[]>(kOicPageMemory);
    auto first = oic_call_with_activity(caller, label, page_request(list, offset));
    auto body = co_await std::move(first);
    for (;;) {
        if (!body) co_return std::unexpected(std::move(body.error()));
        js::monotonic_resource arena(page_memory.get(), kOicPageMemory);  // outlives the page's value
        const std::uint32_t next_offset = offset + oic::kPageSize;
        // The next page is asked for before this one is read when the instance's count (from the page
        // before) says it is there and this page cannot end the walk: room is left under the limit for all
        // its items, and the page cap is not reached. Its round trip then runs while this page is read.
        const bool ask_ahead =
            total && next_offset < *total && listed.count + oic::kPageSize < list.limit && pages < kOicPageCap;
        ToolResult<std::string> next;
        ToolResult<PageRead> read;
        if (ask_ahead) {
            // Made before the co_await: g++ 12 destroys the temporaries of a co_await expression twice.
            auto ahead = oic_call_with_activity(caller, label, page_request(list, next_offset));
            auto reading = read_page_async(*body, &arena, list, keep, listed, cut);
            auto both = std::move(ahead) && std::move(reading);
            std::tie(next, read) = co_await std::move(both);
        } else {
            read = read_page(*body, &arena, list, keep, listed, cut);
        }
        if (!read) co_return std::unexpected(std::move(read.error()));
        more = read->more;
        if (read->total) total = read->total;
        if (listed.count >= list.limit || !more || pages >= kOicPageCap) break;
        ++pages;
        offset = next_offset;
        if (ask_ahead) {
            body = std::move(next);
        } else {
            auto call = oic_call_with_activity(caller, label, page_request(list, offset));
            body = co_await std::move(call);
        }
    }
    // A walk that stopped while the instance still had pages to give is not the whole list, even when no
    // row was cut (exactly `limit` collected, or the page cap reached first).
    listed.complete = !cut && !more;
    co_return listed;
}

}  // namespace qv::mcp
