#include "metadata/export_sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/csv/csv.hpp"
#include "core/json/json.hpp"
#include "core/os_error.hpp"
#include "metadata/xlsx_sink.hpp"

namespace qv::metadata {

namespace text {
std::string unknown_format(std::string_view format) {
    return "Unknown export format: " + std::string(format);
}
std::string cant_create(std::string_view path, std::string_view error) {
    return "Can't create " + std::string(path) + ": " + std::string(error);
}
std::string unsupported_delimiter(std::string_view delimiter) {
    std::string quoted;
    json::append_escaped(quoted, delimiter);
    return "Unsupported delimiter " + quoted + ": use one ASCII character other than a double quote, CR or LF.";
}
std::string cant_write(std::string_view path, std::string_view error) {
    return "Can't write " + std::string(path) + ": " + std::string(error);
}
}  // namespace text

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class CsvExportSink final : public ExportSink {
public:
    explicit CsvExportSink(csv::FileWriter writer) : writer_(std::move(writer)) {}

    Status header(const std::vector<query::ColumnMeta>& columns, const SizeEstimate&) override {
        std::vector<csv::Field> names;
        names.reserve(columns.size());
        for (const auto& column : columns)
            names.emplace_back(column.name);
        return writer_.write_record(names);
    }
    Status row(const std::vector<query::ColumnMeta>&, RowValues values) override {
        return writer_.write_record(values);
    }
    Status finish() override { return writer_.finish(); }

private:
    csv::FileWriter writer_;
};

// Creates the file, or truncates the one at the path.
Result<fsio::UniqueFd> create_file(const std::string& path) {
    fsio::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return fail(text::cant_create(path, os_error_text(errno)));
    return fd;
}

Result<std::unique_ptr<ExportSink>> make_csv_sink(const ExportRequest& request) {
    const auto delimiter = csv_delimiter(request.delimiter);
    if (!delimiter) return fail(delimiter.error());
    auto file = create_file(request.path);
    if (!file) return fail(file.error());
    // The mark goes straight to the file; when it fails the file stays, empty.
    std::string_view mark = kByteOrderMark;
    while (!mark.empty()) {
        const ssize_t n = ::write(file->get(), mark.data(), mark.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        mark.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::make_unique<CsvExportSink>(csv::FileWriter(std::move(*file), *delimiter));
}

}  // namespace

Result<char> csv_delimiter(const std::optional<std::string>& delimiter) {
    if (!delimiter || delimiter->empty()) return ',';
    const char c = delimiter->front();
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || c == '"' || c == '\r' || c == '\n') return fail(text::unsupported_delimiter(*delimiter));
    return c;
}

Result<std::unique_ptr<ExportSink>> make_export_sink(const ExportRequest& request, const store::DataDir& temp_dir) {
    if (request.format == format::kXlsx) return make_xlsx_sink(request.path, temp_dir);
    if (request.format == format::kCsv) return make_csv_sink(request);
    return fail(text::unknown_format(request.format));
}

}  // namespace qv::metadata
