// mcp/tools/data/cursor_store.hpp — the open cursors of paged SQL calls: what `fetch_rows` needs to run a
// statement's next page. Held in memory only; a cursor idle for 15 minutes goes the next time the store
// is searched or extended. The store locks itself for one short step at a time, never across a page run.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "query/records.hpp"

namespace qv::mcp {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// A cursor idle this many whole seconds or more is gone.
inline constexpr std::chrono::seconds kCursorIdleLimit{900};

struct ToolCursor {
    std::string connection;  // the id of the connection the first page ran on, never its name
    std::string sql;         // the statement as the read-only check gave it back
    std::vector<query::QueryParam> binds;
    std::chrono::steady_clock::time_point last_use;
    std::uint64_t offset = 0;  // rows already handed out: the next page's first row
    std::uint32_t page_size = 0;
};

// The cursor's binds copied for its next page, so that the cursor keeps its own list.
std::vector<query::QueryParam> clone_cursor_binds(const std::vector<query::QueryParam>& binds);

class CursorStore {
public:
    explicit CursorStore(MonotonicClock clock = std::chrono::steady_clock::now);

    // Stores a cursor whose first page of `page_size` rows is out (next offset `page_size`), under a new id:
    // "cur_" and 32 lower-case hex digits from the operating system's random source.
    std::string open(std::string connection_id, std::string sql, std::vector<query::QueryParam> binds,
                     std::uint32_t page_size);

    // The cursor for its next page: found, its idle time starts again and a copy comes back; none when
    // no cursor has exactly that id (never issued, idle too long, done, or its connection deleted).
    std::optional<ToolCursor> resume(std::string_view id);

    // After a full page with more behind it: the next page starts at `offset`. A cursor already gone
    // stays gone; its idle time is not touched.
    void move_to(std::string_view id, std::uint64_t offset);

    // After the last page.
    void close(std::string_view id);

    // Every cursor of a connection (which was deleted).
    void close_connection(std::string_view connection_id);

private:
    // Removes the idle cursors; the lock is held.
    void purge_idle(std::chrono::steady_clock::time_point now);

    MonotonicClock clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, ToolCursor> cursors_;
};

}  // namespace qv::mcp
