#include "mcp/tools/data/cursor_store.hpp"

#include "core/uuid/uuid.hpp"

namespace qv::mcp {

std::vector<query::QueryParam> clone_cursor_binds(const std::vector<query::QueryParam>& binds) {
    std::vector<query::QueryParam> copy;
    copy.reserve(binds.size());
    for (const auto& bind : binds)
        copy.push_back({bind.name, bind.value, bind.param_type, bind.format});
    return copy;
}

CursorStore::CursorStore(MonotonicClock clock) : clock_(std::move(clock)) {}

std::string CursorStore::open(std::string connection_id, std::string sql, std::vector<query::QueryParam> binds,
                              std::uint32_t page_size) {
    std::string id = "cur_" + uuid::simple(uuid::new_v4());
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    purge_idle(now);
    cursors_.insert_or_assign(
        id, ToolCursor{std::move(connection_id), std::move(sql), std::move(binds), now, page_size, page_size});
    return id;
}

std::optional<ToolCursor> CursorStore::resume(std::string_view id) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    purge_idle(now);
    const auto found = cursors_.find(std::string(id));
    if (found == cursors_.end()) return std::nullopt;
    ToolCursor& cursor = found->second;
    cursor.last_use = now;
    return ToolCursor{cursor.connection, cursor.sql,    clone_cursor_binds(cursor.binds),
                      cursor.last_use,   cursor.offset, cursor.page_size};
}

void CursorStore::move_to(std::string_view id, std::uint64_t offset) {
    std::lock_guard lock(mutex_);
    const auto found = cursors_.find(std::string(id));
    if (found != cursors_.end()) found->second.offset = offset;
}

void CursorStore::close(std::string_view id) {
    std::lock_guard lock(mutex_);
    cursors_.erase(std::string(id));
}

void CursorStore::close_connection(std::string_view connection_id) {
    std::lock_guard lock(mutex_);
    std::erase_if(cursors_, [&](const auto& entry) { return entry.second.connection == connection_id; });
}

void CursorStore::purge_idle(std::chrono::steady_clock::time_point now) {
    std::erase_if(cursors_, [&](const auto& entry) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - entry.second.last_use) >= kCursorIdleLimit;
    });
}

}  // namespace qv::mcp
