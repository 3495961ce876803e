/*
 * Keeps the run history in one JSON file. Every change goes through one helper, which hands an
 * edit of the entry list to the store's update and answers the resulting list. Recording a run
 * either refreshes the entry that already stands for the statement on that connection or makes a
 * new one, puts it at the front and then trims the tail, so list order doubles as age order.
 */
#include "workspace/history.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/clock.hpp"
#include "core/store/file_store.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::workspace {

namespace {

// Counts recordings in this run, so two in the same millisecond still get different ids.
std::atomic<std::uint32_t> recording_counter{0};

Result<HistoryList> change_history(const store::DataDir& dir, auto&& change) {
    auto file = store::store_file_path(dir, kHistoryFile);
    if (!file) return fail(file.error());
    auto saved = store::update_json<History>(*file, [&](History& h) {
        change(h.entries);
        return Status{};
    });
    if (!saved) return fail(saved.error());
    return std::move(saved->entries);
}

// Trailing white space does not count, so `select 1` and `select 1` with a line break after it
// share an entry; leading space, case and connection still separate them.
bool same_statement(const HistoryEntry& entry, const RunRecord& record) {
    return entry.connection_id == record.connection_id &&
           unicode::trim_end_white_space(entry.sql) == unicode::trim_end_white_space(record.sql);
}

// Keeps every pinned entry and the first `kHistoryUnpinnedCap` unpinned ones, in order.
void apply_cap(HistoryList& entries) {
    std::size_t unpinned = 0;
    // The count rises only for unpinned entries, because `&&` stops at a pinned one. With newest
    // first, the 501st unpinned entry and those after it are the oldest, and they go.
    std::erase_if(entries, [&](const HistoryEntry& e) { return !e.pinned && ++unpinned > kHistoryUnpinnedCap; });
}

}  // namespace

std::string history_entry_id(std::uint64_t millis, std::uint32_t counter) {
    // Eight hex digits at most and the terminator fit easily; counter 26 gives `001a`.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04x", counter);
    return "h-" + std::to_string(millis) + "-" + hex;
}

Result<HistoryList> history_list(const store::DataDir& dir) {
    auto file = store::store_file_path(dir, kHistoryFile);
    if (!file) return fail(file.error());
    return store::read_json_or_default<History>(*file).entries;
}

Result<HistoryList> history_record(const store::DataDir& dir, const RunRecord& record) {
    const std::string new_id = history_entry_id(clock::unix_millis(), recording_counter.fetch_add(1));
    return change_history(dir, [&](HistoryList& entries) {
        const std::uint64_t now = clock::unix_millis();
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const HistoryEntry& e) { return same_statement(e, record); });
        HistoryEntry entry;
        if (found != entries.end()) {
            // The entry is moved out before its slot is erased, so id, first run time and pin
            // carry over to the front.
            entry = std::move(*found);
            entries.erase(found);
            // Stops at the largest value instead of wrapping to 0.
            if (entry.runs != UINT32_MAX) ++entry.runs;
        } else {
            entry.id = new_id;
            entry.connection_id = record.connection_id;
            entry.first_ran_at = now;
            entry.runs = 1;
            entry.pinned = false;
        }
        // From here both paths take the latest run's details, so a run without an error clears the
        // one left by an earlier failure.
        entry.sql = record.sql;
        entry.params = stored_params(record.params);
        entry.connection_name = record.connection_name;
        entry.connection_kind = record.connection_kind;
        entry.ran_at = now;
        entry.duration_ms = record.duration_ms;
        entry.row_count = record.row_count;
        entry.error = record.error;
        entries.insert(entries.begin(), std::move(entry));
        // Runs after the insert, so the new entry counts as the first and an older one makes room.
        apply_cap(entries);
    });
}

Result<HistoryList> history_set_pinned(const store::DataDir& dir, std::string_view id, bool pinned) {
    return change_history(dir, [&](HistoryList& entries) {
        auto found = std::find_if(entries.begin(), entries.end(), [&](const HistoryEntry& e) { return e.id == id; });
        if (found != entries.end()) found->pinned = pinned;
    });
}

Result<HistoryList> history_delete(const store::DataDir& dir, std::string_view id) {
    return change_history(
        dir, [&](HistoryList& entries) { std::erase_if(entries, [&](const HistoryEntry& e) { return e.id == id; }); });
}

Result<HistoryList> history_clear(const store::DataDir& dir) {
    return change_history(
        dir, [](HistoryList& entries) { std::erase_if(entries, [](const HistoryEntry& e) { return !e.pinned; }); });
}

}  // namespace qv::workspace
