#include "query/run.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "connections/operations.hpp"
#include "core/log/log.hpp"
#include "query/bip_run_sql.hpp"
#include "query/ords_run.hpp"
#include "query/sql_text.hpp"

namespace qv::query {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

Result<QueryResult> run_ords_query(const QueryRequest& request) {
    const auto start = Clock::now();
    const auto& connection = request.connection;
    const std::int64_t limit = ords_page_limit(request.page_size, request.max_rows);
    const bool pageable = is_pageable_query(request.sql);
    if (!pageable && request.offset > 0) return fail(text::kCannotPage);

    auto url = ords_sql_url(connection);
    if (!url) return fail(url.error());
    log::line("atp_client", "POST {} connection={} schema={} params={} sql_len={} offset={} limit={} paged={}", *url,
              connection.nickname, connection.atp_schema, request.params.size(), request.sql.size(), request.offset,
              limit, pageable);

    // A pageable query asks for one row more than the page holds; anything else runs as it stands.
    auto answer = pageable ? ords_fetch_page(connection, request.sql, request.params, request.offset, limit + 1)
                           : ords_execute(connection, request.sql, request.params);
    if (!answer) return fail(answer.error());
    if (answer->error) return fail(*answer->error);

    QueryResult result = ords_result(std::move(*answer), static_cast<std::size_t>(limit));
    result.max_rows = static_cast<std::uint32_t>(limit);
    result.duration_ms = elapsed_ms(start);
    return result;
}

// The BI Publisher engine: the program's own report runs the page on the pod.
Result<QueryResult> run_bip_query(const QueryRequest& request) {
    return bip_run_sql(request.connection, request.sql, request.params, request.offset, request.page_size,
                       request.max_rows);
}

}  // namespace

std::int64_t ords_page_limit(std::int64_t page_size, std::uint32_t max_rows) {
    const std::int64_t cap = max_rows == 0 ? 1 : static_cast<std::int64_t>(max_rows);
    if (page_size == -1) return cap;
    if (page_size <= 0) return 1;
    return std::min(page_size, cap);
}

QueryResult ords_result(OrdsAnswer answer, std::size_t limit) {
    using KeyId = OrdsItems::KeyId;
    OrdsItems& items = answer.items;
    items.truncate(limit);

    QueryResult result;
    result.column_meta = std::move(answer.column_meta);
    const std::size_t described = result.column_meta.size();
    // Each column's key: a described column's when some row has it, an unknown column's own.
    std::vector<KeyId> column_key;
    std::vector<bool> has_column(items.key_count());
    for (const auto& c : result.column_meta) {
        const auto key = items.key_id(c.name);
        column_key.push_back(key ? *key : OrdsItems::kNoKey);
        if (key) has_column[*key] = true;
    }
    // Keys that no metadata describes become unknown columns. Rows usually repeat one layout, so a row
    // whose keys match the previous one's is not looked at again.
    std::vector<KeyId> previous;
    std::vector<KeyId> keys;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items.is_object(i)) continue;
        keys.clear();
        for (std::size_t k = 0; k < items.member_count(i); ++k)
            keys.push_back(items.member_key_id(i, k));
        if (keys == previous) continue;
        previous = keys;
        std::sort(keys.begin(), keys.end(), [&](KeyId a, KeyId b) { return items.key_name(a) < items.key_name(b); });
        for (const KeyId key : keys) {
            if (has_column[key]) continue;
            has_column[key] = true;
            column_key.push_back(key);
        }
    }
    const std::size_t width = column_key.size();
    constexpr std::uint32_t kNone = UINT32_MAX;  // no column

    // Columns named alike take the members of that name in turn, by position: the first such column the
    // first member, the second the second (ORDS repeats a key for a query's two columns of one name). A
    // member beyond them all replaces the last one's cell, so a key given twice for one column counts last.
    std::vector<std::uint32_t> first_column(items.key_count(), kNone);  // by key id
    std::vector<std::uint32_t> next_alike(width, kNone);
    std::vector<std::uint32_t> last_column(items.key_count(), kNone);
    for (std::size_t c = 0; c < width; ++c) {
        const KeyId key = column_key[c];
        if (key == OrdsItems::kNoKey) continue;
        const auto column = static_cast<std::uint32_t>(c);
        if (first_column[key] == kNone)
            first_column[key] = column;
        else
            next_alike[last_column[key]] = column;
        last_column[key] = column;
    }

    // Per item: each key's next column while its members are placed, and each column's cell.
    std::vector<std::uint32_t> next_column(items.key_count(), kNone);
    std::vector<std::optional<std::string_view>> cells(width);
    result.rows.reserve(items.size() * width, items.text_bytes());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t members = items.is_object(i) ? items.member_count(i) : 0;
        for (std::size_t k = 0; k < members; ++k)
            next_column[items.member_key_id(i, k)] = kNone;
        for (std::size_t k = 0; k < members; ++k) {
            const KeyId key = items.member_key_id(i, k);
            std::uint32_t& next = next_column[key];
            const std::uint32_t column = next == kNone ? first_column[key] : next;
            if (column == kNone) continue;  // none: every key of a kept row names a column
            cells[column] = atp_cell_text(items.member_value(i, k));
            next = next_alike[column] != kNone ? next_alike[column] : column;
        }
        result.rows.add_row();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            result.rows.add_cell(static_cast<std::uint32_t>(c), cells[c]);
            cells[c].reset();
        }
    }
    result.row_count = result.rows.size();

    // The answer is let go before the unknown columns' metadata is made, so a wide answer, its page and
    // that metadata are never held at once.
    std::vector<std::string> unknown_names;
    unknown_names.reserve(width - described);
    for (std::size_t c = described; c < width; ++c)
        unknown_names.emplace_back(items.key_name(column_key[c]));
    items = OrdsItems();
    result.column_meta.reserve(width);
    for (auto& name : unknown_names)
        result.column_meta.push_back(unknown_column_meta(std::move(name)));
    result.columns = column_names(result.column_meta);
    return result;
}

Result<QueryResult> run_query(const QueryRequest& request) {
    const std::string& kind = request.connection.kind;
    if (kind == connections::value::kAtp) return run_ords_query(request);
    if (kind == connections::value::kOic) return fail(text::kOicRunsNoSql);
    return run_bip_query(request);
}

Result<QueryResult> execute_sql(const store::DataDir& dir, std::string sql, std::vector<QueryParam> params,
                                std::optional<std::int64_t> offset, std::optional<std::int64_t> page_size,
                                const std::optional<std::string>& connection_id) {
    std::optional<std::string_view> id;
    if (connection_id) id = *connection_id;
    auto connection = connections::active_connection(dir, id);
    if (!connection) return fail(connection.error());
    const QueryRequest request{
        .connection = *connection,
        .sql = std::move(sql),
        .params = std::move(params),
        .offset = offset.value_or(0),
        .page_size = page_size.value_or(-1),
        .max_rows = kEditorRowCap,
    };
    return run_query(request);
}

}  // namespace qv::query
