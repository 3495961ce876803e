// metadata/export_sink.hpp — the export writers: `ExportSink`, which takes the header and then the rows
// of one export, and `make_export_sink`, which makes the CSV or the XLSX writer for a request.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "metadata/export_records.hpp"
#include "query/records.hpp"

namespace qv::metadata {

namespace text {
std::string unknown_format(std::string_view format);
std::string cant_create(std::string_view path, std::string_view error);
// Opens with "Unsupported delimiter", which the page may match.
std::string unsupported_delimiter(std::string_view delimiter);
inline constexpr std::string_view kRowColumnLimit =
    "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
inline constexpr std::string_view kStringLimit = "String exceeds Excel's limit of 32,767 characters.";
std::string cant_write(std::string_view path, std::string_view error);
// "Can't create <path>: it is a named pipe, not a regular file" (or a device, or a socket).
std::string not_a_regular_file(std::string_view path, std::string_view what);
}  // namespace text

// Where an export's file goes. The file is written beside it under a temporary name and takes its place
// only at the end, so a run that fails early leaves a file that was there whole.
struct ExportTarget {
    std::string shown;           // the path as asked, which the texts name
    std::filesystem::path file;  // whose place the export takes: the path, or for a link there what it leads to
    bool exists = false;         // a file is there now
};

// The target of `path`. A folder, a FIFO, a device or a socket is refused before any work: opening a
// FIFO would wait for a reader for ever.
Result<ExportTarget> export_target(const std::string& path);

// One row's values, in column-list order: a text, or none for null.
using RowValues = std::span<const std::optional<std::string_view>>;

// How big the export may get, as far as the first page tells: the row limit and the average bytes of
// text in a row. The XLSX writer sizes its container by it.
struct SizeEstimate {
    std::uint64_t rows = 0;
    std::uint64_t value_bytes_per_row = 0;
};

// Used in this order: `header` once, `row` per row, `finish` once. Destroyed without `finish` (a failed
// run), each writer says what it leaves on disk.
class ExportSink {
public:
    virtual ~ExportSink() = default;
    virtual Status header(const std::vector<query::ColumnMeta>& columns, const SizeEstimate& estimate) = 0;
    virtual Status row(const std::vector<query::ColumnMeta>& columns, RowValues values) = 0;
    // Writes everything out; the writer is spent afterwards, whether it succeeded or not.
    virtual Status finish() = 0;
};

// The writer for the request's `format` ("csv" or "xlsx", exactly), after the target was found fit. The
// CSV file is created here under a temporary name beside the target; the workbook exists only in its
// temporary folder, resolved by `temp_dir`, until `finish` saves it.
Result<std::unique_ptr<ExportSink>> make_export_sink(const ExportRequest& request, const store::DataDir& temp_dir);

// The CSV delimiter: the first byte of `delimiter`, "," when it is missing or empty. Only one ASCII byte
// other than a double quote, CR and LF keeps the file readable.
Result<char> csv_delimiter(const std::optional<std::string>& delimiter);

// Whether a sheet of this size may pass the 4 GB that a ZIP member holds without the ZIP64 extension.
bool sheet_needs_zip64(std::size_t columns, const SizeEstimate& estimate);

}  // namespace qv::metadata
