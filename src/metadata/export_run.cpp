/*
 * Copies the result of a statement into an export file, one page at a time. export_query resolves
 * the connection and takes the single slot, run_export settles the row limit and makes the sink,
 * and ExportRun then repeats fetch, write and progress until the result ends, the limit is reached
 * or the cancel flag is seen. The first page fixes the column list and the size of the later
 * pages. The row count doubles as the offset of the next page, so it must match exactly what the
 * sink accepted.
 */
#include "metadata/export_run.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "connections/operations.hpp"
#include "core/json/json.hpp"
#include "core/log/log.hpp"
#include "metadata/export_sink.hpp"

namespace qv::metadata {

namespace text {
std::string export_failed_after(std::uint64_t rows, std::string_view error) {
    return "Export failed after " + std::to_string(rows) + " rows: " + std::string(error);
}
std::string export_failed(std::string_view error) {
    return "Export failed: " + std::string(error);
}
}  // namespace text

namespace {

// The one export slot, held for the whole run and given back on every way out, an exception included,
// so that a failed run never leaves later exports refused.
class ExportSlot {
public:
    // A set `state.cancel` is what marks the slot as taken, so the test and the assignment happen
    // under one lock. The state and the slot share the flag: cancel_export reaches it through the
    // state, the run through the slot.
    static Result<std::unique_ptr<ExportSlot>> take(ExportState& state) {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        const std::lock_guard lock(state.mutex);
        if (state.cancel) return fail(text::kExportRunning);
        state.cancel = flag;
        return std::unique_ptr<ExportSlot>(new ExportSlot(state, std::move(flag)));
    }
    // Takes the same mutex as cancel_export, which therefore sees either a live flag or none. The
    // state must outlive the slot.
    ~ExportSlot() {
        const std::lock_guard lock(state_.mutex);
        state_.cancel.reset();
    }
    // A copy would free the slot in its own destructor while the first holder was still running.
    ExportSlot(const ExportSlot&) = delete;
    ExportSlot& operator=(const ExportSlot&) = delete;

    const std::atomic<bool>& cancel() const { return *cancel_; }

private:
    ExportSlot(ExportState& state, std::shared_ptr<std::atomic<bool>> cancel)
        : state_(state), cancel_(std::move(cancel)) {}

    ExportState& state_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

// For each column of the page, the columns of the saved list it fills: a later page is written against
// the first page's columns, found by name. Columns that share a name share the page's first cell of it.
std::vector<std::vector<std::size_t>> saved_columns_by_page_column(const std::vector<query::ColumnMeta>& saved,
                                                                   const query::QueryResult& page) {
    // The keys are views into the page's own names, so the map is good only as long as the page.
    // `emplace` keeps the first index of a repeated name.
    std::unordered_map<std::string_view, std::size_t> first_of;
    for (std::size_t c = 0; c < page.columns.size(); ++c)
        first_of.emplace(page.columns[c], c);
    std::vector<std::vector<std::size_t>> targets(page.columns.size());
    // Saved ID, NAME against a page NAME, ID gives targets {1} and {0}. With A, A on both sides,
    // the first page column fills both and the second fills none. A saved column that the page
    // lacks gets no target and stays null.
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (auto found = first_of.find(saved[i].name); found != first_of.end()) targets[found->second].push_back(i);
    return targets;
}

// Good for one run, since `run` gives up the sink at its end. It holds references to the
// connection, request, services and flag, which must all outlive it.
class ExportRun {
public:
    ExportRun(const connections::Connection& connection, const ExportRequest& request, const ExportServices& services,
              const std::atomic<bool>& cancel, std::unique_ptr<ExportSink> sink, std::uint64_t limit)
        : connection_(connection),
          request_(request),
          services_(services),
          cancel_(cancel),
          sink_(std::move(sink)),
          limit_(limit) {}

    Result<ExportResult> run() {
        while (true) {
            if (cancel_.load(std::memory_order_relaxed)) {
                cancelled_ = true;
                break;
            }
            // With a limit of 6000 the first page asks for 5000 rows and the second for at most
            // 1000. The loop ends once the limit is reached, so this is at least 1, and the page
            // size keeps it within 32 bits.
            const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit_ - rows_, page_size_));
            const query::QueryRequest page_request{
                .connection = connection_,
                .sql = request_.sql,
                .params = request_.params,
                .offset = static_cast<std::int64_t>(rows_),
                .page_size = wanted,
                .max_rows = wanted,
            };
            auto page = services_.run_query(page_request);
            // A failed run returns without `finish`; for CSV, the sink's destructor then settles
            // what stays on disk.
            if (!page) return fail(text::export_failed_after(rows_, page.error()));
            if (auto written = write_page(*page); !written) return fail(written.error());
            // Tested before the limit, so a short page is never reported as capped. A result that
            // ends exactly on a full page below the limit costs one more, empty page.
            if (page->rows.size() < wanted) break;  // the result is exhausted
            if (rows_ >= limit_) {
                capped_ = true;
                break;
            }
        }
        // A cancelled run comes here too, so the rows written so far are finished as a file and
        // the reply is a success with `cancelled` set.
        auto finished = sink_->finish();
        sink_.reset();
        if (!finished) return fail(text::export_failed_after(rows_, finished.error()));
        return ExportResult{
            .rows = rows_, .pages = pages_, .path = request_.path, .cancelled = cancelled_, .capped = capped_};
    }

private:
    // The page's rows to the writer, then the progress event and the log line. The error is the reply.
    Status write_page(const query::QueryResult& page) {
        if (!columns_) columns_ = page.column_meta;
        // The sink gets its header before any row. The estimate takes the limit as the row count,
        // because the real total isn't known yet. An empty first page has no values to measure and
        // leaves the page size alone.
        if (pages_ == 0) {
            const SizeEstimate estimate{.rows = limit_, .value_bytes_per_row = average_value_bytes(page)};
            if (auto header = sink_->header(*columns_, estimate); !header)
                return fail(text::export_failed(header.error()));
            if (!page.rows.empty()) page_size_ = page_size_for(row_byte_estimate(page));
        }

        const auto targets = saved_columns_by_page_column(*columns_, page);
        // The usual page: its columns are the saved ones, in order, each name once.
        bool same_columns = targets.size() == columns_->size();
        // Lets the row loop store each cell directly. A repeated name fails this test, because one
        // target then holds two indexes.
        for (std::size_t c = 0; same_columns && c < targets.size(); ++c)
            same_columns = targets[c].size() == 1 && targets[c][0] == c;
        std::vector<std::optional<std::string_view>> values(columns_->size());
        for (std::size_t r = 0; r < page.rows.size(); ++r) {
            // Slots that no cell of this row fills must be null; without the reset they would keep
            // the previous row's values.
            std::fill(values.begin(), values.end(), std::nullopt);
            for (std::size_t k = 0; k < page.rows.cell_count(r); ++k) {
                const auto cell = page.rows.cell(r, k);
                if (cell.column >= targets.size()) continue;
                if (same_columns) {
                    values[cell.column] = cell.value;
                    continue;
                }
                for (const std::size_t i : targets[cell.column])
                    values[i] = cell.value;
            }
            // A row counts only after the sink took it, so the number in the error is that of the
            // rows accepted before the failure.
            if (auto written = sink_->row(*columns_, values); !written)
                return fail(text::export_failed_after(rows_, written.error()));
            ++rows_;
        }

        // Raised before the event, so the progress includes this page, and only after the `pages_
        // == 0` test that picks out the first one.
        ++pages_;
        if (services_.emit) {
            // Progress is a courtesy to the page: a failed emit changes nothing.
            static_cast<void>(
                services_.emit(kProgressEvent, json::to_json(ExportProgress{rows_, pages_}, json::Layout::Compact)));
        }
        log::line("export", "page {}: {} rows ({} total), next page size {}", pages_, page.rows.size(), rows_,
                  page_size_);
        return {};
    }

    const connections::Connection& connection_;
    const ExportRequest& request_;
    const ExportServices& services_;
    const std::atomic<bool>& cancel_;
    std::unique_ptr<ExportSink> sink_;
    std::uint64_t limit_;
    std::optional<std::vector<query::ColumnMeta>> columns_;  // the first page's
    std::uint64_t rows_ = 0;                                 // also the next page's offset
    std::uint32_t pages_ = 0;
    std::uint32_t page_size_ = kFirstPageRows;
    bool cancelled_ = false;
    bool capped_ = false;
};

}  // namespace

// Whole-number division: 95 bytes over 10 rows give 9. An empty page returns early, as there is
// nothing to divide by.
std::uint64_t average_value_bytes(const query::QueryResult& page) {
    if (page.rows.empty()) return 0;
    std::uint64_t bytes = 0;
    for (std::size_t r = 0; r < page.rows.size(); ++r)
        for (std::size_t k = 0; k < page.rows.cell_count(r); ++k)
            if (const auto value = page.rows.cell(r, k).value) bytes += value->size();
    return bytes / page.rows.size();
}

// Columns ID and NAME cost 9 and 13 bytes; with values averaging 30 bytes the estimate is 52. It
// is never 0, because page_size_for divides by it.
std::uint64_t row_byte_estimate(const query::QueryResult& page) {
    std::uint64_t column_bytes = 0;
    for (const auto& name : page.columns)
        column_bytes += 2 * name.size() + 5;
    const std::uint64_t estimate = column_bytes + average_value_bytes(page);
    return estimate == 0 ? 1 : estimate;
}

// Rows of 1000 bytes give 10485 per page. Rows of 100 bytes would give 104857 and are held to
// 25000; rows of 10000 bytes would give 1048 and are raised to 2000. `row_bytes` must not be 0.
std::uint32_t page_size_for(std::uint64_t row_bytes) {
    const std::uint64_t rows = row_bytes > kPageBytesTarget ? 0 : kPageBytesTarget / row_bytes;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, kMinPageRows, kMaxPageRows));
}

Result<ExportResult> export_query(const store::DataDir& dir, ExportState& state, const ExportRequest& request,
                                  const ExportServices& services) {
    std::optional<std::string_view> id;
    if (request.connection_id) id = *request.connection_id;
    auto connection = connections::active_connection(dir, id);
    if (!connection) return fail(connection.error());

    // Taken after the connection is resolved, so a bad id is reported even while another export
    // runs. The slot lives until run_export has returned, which keeps the flag passed to it valid.
    auto slot = ExportSlot::take(state);
    if (!slot) return fail(slot.error());
    return run_export(*connection, request, services, (*slot)->cancel());
}

Result<ExportResult> run_export(const connections::Connection& connection, const ExportRequest& request,
                                const ExportServices& services, const std::atomic<bool>& cancel) {
    // Compared exactly: "XLSX" is not capped here and is refused by the writer's factory.
    const std::uint64_t limit =
        request.format == format::kXlsx ? std::min(request.max_rows, kXlsxMaxDataRows) : request.max_rows;
    // Refused before the sink is made, so no temporary file is created for it.
    if (limit == 0) return fail(text::kRowLimitZero);

    auto sink = make_export_sink(request, services.temp_dir);
    if (!sink) return fail(sink.error());
    return ExportRun(connection, request, services, cancel, std::move(*sink), limit).run();
}

// The lock keeps the flag from being reset between the test and the store. Relaxed order is
// enough, since the flag guards no other data. A page already being fetched or written is
// completed first.
void cancel_export(ExportState& state) {
    const std::lock_guard lock(state.mutex);
    if (state.cancel) state.cancel->store(true, std::memory_order_relaxed);
}

}  // namespace qv::metadata
