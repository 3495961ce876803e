// metadata/export_run.hpp — `export_query`: the whole result of one statement, fetched page by page
// through the query engine and written to a CSV file or an XLSX workbook, with progress after every
// page, a cancel seen before each page, and a row limit. One export runs at a time (`ExportState`).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "metadata/export_records.hpp"
#include "metadata/export_state.hpp"
#include "query/records.hpp"

namespace qv::metadata {

namespace text {
inline constexpr std::string_view kExportRunning = "An export is already running.";
inline constexpr std::string_view kRowLimitZero = "Row limit must be at least 1.";
std::string export_failed_after(std::uint64_t rows, std::string_view error);
std::string export_failed(std::string_view error);
}  // namespace text

inline constexpr std::string_view kProgressEvent = "export://progress";

// What the app hands the export: the query engine, the event channel to the page, and the folder for
// the workbook's temporary data.
struct ExportServices {
    std::function<Result<query::QueryResult>(const query::QueryRequest&)> run_query;
    // Sends an event (name, JSON payload) to the page; a failure is ignored.
    std::function<Status(std::string_view, std::string)> emit;
    store::DataDir temp_dir;
};

// The average bytes of text in a row of the page: its non-null values, names left out.
std::uint64_t average_value_bytes(const query::QueryResult& page);
// What one row of the page costs: each column's name twice and a little markup, and the average values.
std::uint64_t row_byte_estimate(const query::QueryResult& page);
// The page size for rows of `row_bytes`: about kPageBytesTarget per page, within kMinPageRows and
// kMaxPageRows.
std::uint32_t page_size_for(std::uint64_t row_bytes);

// Resolves the connection, takes the export slot for the run and gives it back on every way out.
Result<ExportResult> export_query(const store::DataDir& dir, ExportState& state, const ExportRequest& request,
                                  const ExportServices& services);
// The run itself, once the slot is taken: the limit, the writer, the pages and the finish. `cancel` is
// looked at before each page.
Result<ExportResult> run_export(const connections::Connection& connection, const ExportRequest& request,
                                const ExportServices& services, const std::atomic<bool>& cancel);

// Raises the running export's cancel flag; does nothing while no export runs.
void cancel_export(ExportState& state);

}  // namespace qv::metadata
