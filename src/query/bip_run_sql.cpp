#include "query/bip_run_sql.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/log/log.hpp"
#include "query/bip_soap.hpp"
#include "query/runreport_answer.hpp"
#include "query/runreport_request.hpp"

namespace qv::query {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kLog = "fusion_client";

std::uint64_t elapsed_ms(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

std::uint32_t bip_max_rows(std::int64_t page_size, std::uint32_t max_rows) {
    // The data model takes a page size of 0 or more as the page's size and any negative one as "none"
    // (the row cap applies). A full page of 0 rows would have the page ask for further pages forever,
    // so a full page holds at least one row.
    const std::int64_t size = page_size >= 0 ? page_size : static_cast<std::int64_t>(max_rows);
    constexpr auto kMax = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(size, 1, kMax));
}

Result<QueryResult> bip_run_sql(const connections::Connection& connection, std::string_view sql,
                                const std::vector<QueryParam>& params, std::int64_t offset, std::int64_t page_size,
                                std::uint32_t max_rows) {
    const auto start = Clock::now();
    // Before anything is built, logged or sent.
    if (!bip_signed_in(connection)) return fail(text::kSsoNotLoggedIn);

    const std::string path = velisto_report_path(connection.username);
    auto envelope = build_run_report_envelope(sql, params, offset, page_size, max_rows, path);
    if (!envelope) return fail(envelope.error());
    auto url = report_service_url(connection.base_url);
    if (!url) return fail(url.error().text());

    // The statement and the envelope may be logged; the Authorization header never is.
    log::line(kLog,
              "POST {} connection={} user={} report={} params={} sql_len={} envelope_len={} offset={} page_size={}",
              *url, connection.nickname, connection.username, path, params.size(), sql.size(), envelope->size(), offset,
              page_size);
    log::line(kLog, "sql={}", sql);
    log::line(kLog, "full request envelope:\n{}", *envelope);

    auto response = bip_soap_post(connection, {kLog, "runReport", std::move(*envelope)});
    if (!response) return fail(bip_post_error_text(response.error(), text::kSsoNotLoggedIn));
    auto page = read_run_report_response(std::move(*response));
    if (!page) return fail(page.error());

    QueryResult result;
    result.column_meta = std::move(page->columns);
    result.columns = column_names(result.column_meta);
    result.rows = std::move(page->rows);
    result.row_count = result.rows.size();
    result.max_rows = bip_max_rows(page_size, max_rows);
    log::line(kLog, "parsed {} rows, {} columns, {}ms", result.row_count, result.columns.size(), elapsed_ms(start));
    result.duration_ms = elapsed_ms(start);
    return result;
}

}  // namespace qv::query
