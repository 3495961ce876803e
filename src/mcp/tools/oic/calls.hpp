// mcp/tools/oic/calls.hpp — how every Integration Cloud tool reaches the instance: one request through the
// backend, reported to the window as a started and a finished or failed event; the same with the answer
// read as JSON; and a paged list walked page by page, filtered as it goes, up to a limit and a page cap.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "mcp/backend.hpp"
#include "mcp/tool_call.hpp"
#include "oic/request.hpp"
#include "oic/rows.hpp"

namespace qv::mcp {

inline constexpr std::string_view kOicBadJson = "OIC answered with something that isn't JSON: ";
// A list walk requests no more pages than this (100 items each).
inline constexpr std::uint32_t kOicPageCap = 50;

// Where a tool's requests go and under which names the window sees them. Borrowed for the call.
struct OicCaller {
    McpBackend& backend;
    std::string_view tool;
    const connections::Connection& connection;
};

// The body bytes, or `oic_failed` with the client's text.
boost::asio::awaitable<ToolResult<std::string>> oic_call_with_activity(OicCaller caller, std::string label,
                                                                       oic::OicRequest request);

// The answer as one JSON value made with `storage`, or `oic_failed`, or `bad_response` when it is not JSON.
boost::asio::awaitable<ToolResult<boost::json::value>> oic_get_json(OicCaller caller, std::string label,
                                                                    oic::OicRequest request,
                                                                    boost::json::storage_ptr storage = {});

struct OicListRequest {
    std::string path;
    oic::QueryPairs (*page_query)(std::uint32_t offset);
    oic::RowKind kind;                  // of the rows the items make
    std::optional<std::string> filter;  // kept items match it (`oic_item_matches_filter`); the label, else "(all)"
    std::uint32_t limit = 0;
};

struct OicListed {
    std::uint32_t count = 0;  // items kept, at most the limit
    // False when rows were cut, or the last page fetched still announced more (`hasMore` true with items).
    bool complete = true;
};

// Each kept item, in order, while its page is at hand (a page is let go once it is read, so a long list is
// never held whole: the caller makes its rows or writes its answer as they come).
using OicKeep = std::function<void(const boost::json::value& item)>;

// A page's failure ends the walk with that error (what was handed over before is the caller's to drop).
// Once a page has given the instance's count of items (`totalResults`), the next page is asked for while
// a page is read, when the count says it is there and the page cannot end the walk; a page so asked for
// that the walk then does not need is dropped, and so is its failure.
boost::asio::awaitable<ToolResult<OicListed>> oic_list_all(OicCaller caller, OicListRequest list, OicKeep keep);

// The member `key` of an answer when it is a whole number of at least zero (a count the instance gives:
// `totalResults`, `rowCount`); none for anything else.
std::optional<std::uint64_t> oic_whole_count(const boost::json::value& answer, std::string_view key);

// Whether a page answer says more pages follow: `hasMore` is true and `items` a non-empty array.
bool oic_page_has_more(const boost::json::value& answer);

}  // namespace qv::mcp
