#include "metadata/export_sink.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/csv/csv.hpp"
#include "core/json/json.hpp"
#include "core/os_error.hpp"
#include "core/store/replacing_file.hpp"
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
std::string not_a_regular_file(std::string_view path, std::string_view what) {
    return cant_create(path, "it is " + std::string(what) + ", not a regular file");
}
}  // namespace text

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The CSV file is written under a temporary name beside the target. It takes the target's place at
// `finish`, or when the writer goes without it (a failed run) once a row was written: the file then holds
// the byte-order mark, the header and the rows written before the failure. A run that fails before its
// first row leaves a file that was there as it was (a new file is left with what was written).
class CsvExportSink final : public ExportSink {
public:
    CsvExportSink(store::ReplacingFile file, fsio::UniqueFd writer_fd, char delimiter, bool replaces)
        : file_(std::move(file)), writer_(std::move(writer_fd), delimiter), replaces_(replaces) {}
    ~CsvExportSink() override {
        if (!ended_) static_cast<void>(end(false));
    }
    CsvExportSink(const CsvExportSink&) = delete;
    CsvExportSink& operator=(const CsvExportSink&) = delete;

    Status header(const std::vector<query::ColumnMeta>& columns, const SizeEstimate&) override {
        std::vector<csv::Field> names;
        names.reserve(columns.size());
        for (const auto& column : columns)
            names.emplace_back(column.name);
        return writer_.write_record(names);
    }
    Status row(const std::vector<query::ColumnMeta>&, RowValues values) override {
        Status written = writer_.write_record(values);
        if (written) ++rows_;
        return written;
    }
    Status finish() override { return end(true); }

private:
    // The writer writes out what it held and closes its descriptor. Then the file takes the target's
    // place when the run is whole, wrote a row, or makes a new file; else it is removed.
    Status end(bool whole) {
        ended_ = true;
        Status written = writer_.finish();
        const bool keep = (whole && written) || rows_ > 0 || !replaces_;
        if (!keep) return written;  // the temporary file goes with `file_`
        auto committed = file_.commit();
        if (!written) return written;
        if (!committed) return fail(committed.error().system_text());
        return {};
    }

    store::ReplacingFile file_;
    csv::FileWriter writer_;  // over its own descriptor of the same file
    bool replaces_;
    std::uint64_t rows_ = 0;
    bool ended_ = false;
};

Result<std::unique_ptr<ExportSink>> make_csv_sink(const ExportRequest& request, const ExportTarget& target) {
    const auto delimiter = csv_delimiter(request.delimiter);
    if (!delimiter) return fail(delimiter.error());
    auto file = store::ReplacingFile::create(target.file, store::FileMode::KeepOrDefault);
    if (!file) return fail(text::cant_create(target.shown, file.error().system_text()));
    fsio::UniqueFd writer_fd(::fcntl(file->fd(), F_DUPFD_CLOEXEC, 0));
    if (!writer_fd) return fail(text::cant_create(target.shown, os_error_text(errno)));
    // The mark goes straight to the file.
    if (const int error_number = fsio::write_all(writer_fd.get(), kByteOrderMark); error_number != 0) {
        return fail(os_error_text(error_number));
    }
    return std::make_unique<CsvExportSink>(std::move(*file), std::move(writer_fd), *delimiter, target.exists);
}

const char* not_regular_kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

}  // namespace

Result<char> csv_delimiter(const std::optional<std::string>& delimiter) {
    if (!delimiter || delimiter->empty()) return ',';
    const char c = delimiter->front();
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || c == '"' || c == '\r' || c == '\n') return fail(text::unsupported_delimiter(*delimiter));
    return c;
}

Result<ExportTarget> export_target(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return ExportTarget{path, path, false};
        return fail(text::cant_create(path, os_error_text(errno)));
    }
    ExportTarget target{path, path, true};
    if (S_ISLNK(st.st_mode)) {
        // A link is written through, as an open of its path would be: the file it leads to is the one
        // replaced, and the link stays. A link that leads nowhere is replaced itself.
        std::error_code ec;
        auto resolved = std::filesystem::canonical(path, ec);
        if (ec) return target;
        target.file = std::move(resolved);
        if (::stat(target.file.c_str(), &st) != 0) return fail(text::cant_create(path, os_error_text(errno)));
    }
    if (S_ISDIR(st.st_mode)) return fail(text::cant_create(path, os_error_text(EISDIR)));
    if (!S_ISREG(st.st_mode)) return fail(text::not_a_regular_file(path, not_regular_kind(st.st_mode)));
    return target;
}

Result<std::unique_ptr<ExportSink>> make_export_sink(const ExportRequest& request, const store::DataDir& temp_dir) {
    const bool xlsx = request.format == format::kXlsx;
    if (!xlsx && request.format != format::kCsv) return fail(text::unknown_format(request.format));
    auto target = export_target(request.path);
    if (!target) return fail(target.error());
    if (xlsx) return make_xlsx_sink(std::move(*target), temp_dir);
    return make_csv_sink(request, *target);
}

}  // namespace qv::metadata
