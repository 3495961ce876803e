#include "metadata/xlsx_sink.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/os_error.hpp"
#include "core/store/replacing_file.hpp"
#include "metadata/xlsx_cells.hpp"

namespace qv::metadata {

namespace {

// The cell's failure in the texts the page shows.
std::string cell_error(lxw_error error) {
    if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) return std::string(text::kRowColumnLimit);
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) return std::string(text::kStringLimit);
    return lxw_strerror(error);
}

class XlsxExportSink final : public ExportSink {
public:
    XlsxExportSink(ExportTarget target, store::DataDir temp_dir)
        : target_(std::move(target)), temp_dir_(std::move(temp_dir)) {}
    ~XlsxExportSink() override { discard(); }
    XlsxExportSink(const XlsxExportSink&) = delete;
    XlsxExportSink& operator=(const XlsxExportSink&) = delete;

    Status header(const std::vector<query::ColumnMeta>& columns, const SizeEstimate& estimate) override {
        // Past the sheet's last column the library's column index would wrap round.
        if (columns.size() > LXW_COL_MAX) return fail(text::kRowColumnLimit);
        if (auto made = make_workbook(sheet_needs_zip64(columns.size(), estimate)); !made) return made;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (auto written = write_string(i, columns[i].name); !written) return written;
        ++next_row_;
        return {};
    }

    Status row(const std::vector<query::ColumnMeta>& columns, RowValues values) override {
        for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
            const auto& value = values[i];
            if (!value || value->empty()) continue;  // no cell at all
            if (columns[i].family == query::family::kNumber) {
                if (const auto number = xlsx_number(*value)) {
                    const lxw_error error =
                        worksheet_write_number(sheet_, next_row_, static_cast<lxw_col_t>(i), *number, nullptr);
                    if (error != LXW_NO_ERROR) return fail(cell_error(error));
                    continue;
                }
            }
            if (auto written = write_string(i, *value); !written) return written;
        }
        ++next_row_;
        return {};
    }

    Status finish() override {
        const std::string& shown = target_.shown;
        if (!workbook_) {
            // No header came (a cancel before the first page): the saved workbook has one empty sheet.
            if (auto made = make_workbook(false); !made) return fail(text::cant_write(shown, made.error()));
        }
        auto file = store::ReplacingFile::create(target_.file, store::FileMode::KeepOrDefault);
        if (!file) {
            discard();
            return fail(text::cant_write(shown, file.error().system_text()));
        }
        // The library saves to the name it was given, which names the descriptor kept for it: now the new file.
        if (::dup3(file->fd(), reserved_.get(), O_CLOEXEC) < 0) {
            const int error_number = errno;
            discard();
            return fail(text::cant_write(shown, os_error_text(error_number)));
        }
        const lxw_error error = workbook_close(std::exchange(workbook_, nullptr));
        sheet_ = nullptr;
        reserved_.close();
        if (error != LXW_NO_ERROR) return fail(text::cant_write(shown, lxw_strerror(error)));
        if (auto committed = file->commit(); !committed) {
            return fail(text::cant_write(shown, committed.error().system_text()));
        }
        return {};
    }

private:
    Status make_workbook(bool zip64) {
        auto folder = temp_dir_.resolve();
        if (!folder) return fail(folder.error());
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        if (ec) return fail(text::cant_create(folder->string(), ec.message()));
        temp_folder_ = folder->string();
        // A descriptor number the workbook is saved through, so the library's own open of its file name
        // can neither block on a FIFO nor follow a link put at the target meanwhile.
        reserved_ = fsio::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!reserved_) return fail(os_error_text(errno));
        save_name_ = "/proc/self/fd/" + std::to_string(reserved_.get());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = temp_folder_.data();
        options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
        workbook_ = workbook_new_opt(save_name_.c_str(), &options);
        if (workbook_) sheet_ = workbook_add_worksheet(workbook_, nullptr);
        if (!workbook_ || !sheet_) {
            discard();
            return fail("the workbook could not be made in " + temp_folder_);
        }
        return {};
    }

    Status write_string(std::size_t column, std::string_view value) {
        // The library takes NUL-terminated texts: each goes through one reused buffer.
        if (!escape_cell_text(value, cell_)) cell_.assign(value);
        const lxw_error error =
            worksheet_write_string(sheet_, next_row_, static_cast<lxw_col_t>(column), cell_.c_str(), nullptr);
        if (error != LXW_NO_ERROR) return fail(cell_error(error));
        return {};
    }

    // Frees the workbook without saving: nothing is written at the path, and the library's temporary
    // files, unlinked when they were made, go with their handles.
    void discard() {
        if (workbook_) lxw_workbook_free(std::exchange(workbook_, nullptr));
        sheet_ = nullptr;
        reserved_.close();
    }

    ExportTarget target_;
    fsio::UniqueFd reserved_;
    std::string save_name_;
    store::DataDir temp_dir_;
    std::string temp_folder_;  // the library keeps a pointer to it
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_row_t next_row_ = 0;
    std::string cell_;
};

}  // namespace

Result<std::unique_ptr<ExportSink>> make_xlsx_sink(ExportTarget target, store::DataDir temp_dir) {
    return std::make_unique<XlsxExportSink>(std::move(target), std::move(temp_dir));
}

bool sheet_needs_zip64(std::size_t columns, const SizeEstimate& estimate) {
    // The sheet part's XML: a row element, then per cell its element and reference (an inline string's
    // is the longest), and the text, counted twice for XML escapes and pages longer than the first.
    constexpr std::uint64_t kRowMarkup = 48;
    constexpr std::uint64_t kCellMarkup = 52;
    constexpr std::uint64_t kZipMemberLimit = 0xFFFFFFFFu;
    const std::uint64_t per_row = kRowMarkup + kCellMarkup * columns + 2 * estimate.value_bytes_per_row;
    const std::uint64_t rows = estimate.rows + 1;  // with the header row
    return per_row > kZipMemberLimit / rows;
}

}  // namespace qv::metadata
