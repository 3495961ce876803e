// The export of 1,048,575 rows x 10 columns (texts of 5-60 characters, numbers of 1-20 digits, dates, some
// nulls), served page by page by an in-memory query engine, through the export run and its writers, to
// XLSX and to CSV. Each is set against a baseline that writes the same cells in the same run:
// libxlsxwriter in constant-memory mode in a plain loop, and a plain 64 KiB buffered write of the same
// field bytes with separators. Both sides read the same pages from the same in-memory engine, so the
// ratio is what the export run and its writers cost over a plain writer of the cells. Every run is a process of its own
// (this program started again), so its peak resident set is its own; rounds alternate ours and the baseline, and the
// ratio is their median. Times are the child's CPU time (user and system, the file's writes included), which a shared
// machine's load disturbs far less than the wall clock; the wall clock is printed too. Then the peak resident set of
// our export at 100,000 rows against 1,048,575 rows.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/export_run.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"

using qv::bench::median;

namespace {

constexpr std::uint64_t kRows = 1048575;
constexpr std::uint64_t kSmallRows = 100000;
constexpr int kColumns = 10;
constexpr int kRounds = 3;

// ---- the cells: drawn from fixed pools, so that every arm writes the same bytes ---------------------

struct Pools {
    std::vector<std::string> texts, numbers, dates;
    Pools() {
        std::uint64_t seed = 42;
        const auto next = [&seed] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return seed >> 33;
        };
        for (int i = 0; i < 4096; ++i) {
            std::string text;
            const auto length = 5 + next() % 56;
            for (std::uint64_t k = 0; k < length; ++k)
                text.push_back(k % 7 == 6 ? ' ' : static_cast<char>('a' + next() % 26));
            if (i % 50 == 0) text += ", \"quoted\"";
            texts.push_back(std::move(text));
            std::string number = std::to_string(1 + next() % 9);
            const auto digits = next() % 20;
            for (std::uint64_t k = 0; k < digits; ++k)
                number.push_back(static_cast<char>('0' + next() % 10));
            if (i % 3 == 0) number.insert(number.size() > 2 ? number.size() - 2 : 0, ".");
            numbers.push_back(std::move(number));
            char date[32];
            std::snprintf(date, sizeof date, "20%02d-%02d-%02dT10:20:30Z", static_cast<int>(next() % 30),
                          static_cast<int>(1 + next() % 12), static_cast<int>(1 + next() % 28));
            dates.emplace_back(date);
        }
    }
};

const Pools& pools() {
    static const Pools p;
    return p;
}

// The cells repeat every kPeriod rows, the first page's size, so that the engine can serve every page
// from the few it built once: what is timed is the export, not the making of the data.
constexpr std::uint64_t kPeriod = 5000;

// Columns 0-3 numbers, 4-7 texts, 8-9 dates; about one cell in eleven is null.
std::optional<std::string_view> cell(std::uint64_t row, int column) {
    row %= kPeriod;
    if ((row * 7 + static_cast<std::uint64_t>(column) * 3) % 11 == 0) return std::nullopt;
    const std::size_t at = (row * 31 + static_cast<std::uint64_t>(column) * 977) % 4096;
    if (column < 4) return pools().numbers[at];
    if (column < 8) return pools().texts[at];
    return pools().dates[at];
}

std::vector<qv::query::ColumnMeta> columns() {
    std::vector<qv::query::ColumnMeta> out;
    for (int c = 0; c < kColumns; ++c) {
        auto meta = qv::query::unknown_column_meta("COLUMN_" + std::to_string(c));
        meta.family = c < 4 ? "number" : c < 8 ? "text" : "timestamp";
        out.push_back(std::move(meta));
    }
    return out;
}

// ---- the engine: in memory, serving each page as a copy of one it built once ------------------------

class Engine {
public:
    explicit Engine(std::uint64_t rows) : rows_(rows), meta_(columns()) {}

    const std::vector<qv::query::ColumnMeta>& meta() const { return meta_; }

    qv::query::QueryResult page(std::uint64_t first, std::uint64_t wanted) {
        const auto count = std::min<std::uint64_t>(rows_ - std::min(rows_, first), wanted);
        auto [at, made] = built_.try_emplace({first % kPeriod, count});
        qv::query::QueryResult& page = at->second;
        if (made) {
            page.column_meta = meta_;
            page.columns = qv::query::column_names(meta_);
            for (std::uint64_t r = first; r < first + count; ++r) {
                page.rows.add_row();
                for (int c = 0; c < kColumns; ++c)
                    page.rows.add_cell(static_cast<std::uint32_t>(c), cell(r, c));
            }
        }
        return page;
    }

    // The baselines' road through the pages: the run's page sizes, each page's cells in a plain loop.
    template <class Cell, class EndRow>
    void each_cell(Cell&& on_cell, EndRow&& end_row) {
        std::uint64_t done = 0;
        for (std::uint64_t size = qv::metadata::kFirstPageRows; done < rows_; size = qv::metadata::kMaxPageRows) {
            const auto served = page(done, size);
            for (std::size_t r = 0; r < served.rows.size(); ++r) {
                for (std::size_t k = 0; k < served.rows.cell_count(r); ++k) {
                    const auto c = served.rows.cell(r, k);
                    on_cell(done + r, c.column, c.value);
                }
                end_row();
            }
            done += served.rows.size();
        }
    }

private:
    std::uint64_t rows_;
    std::vector<qv::query::ColumnMeta> meta_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, qv::query::QueryResult> built_;
};

// ---- the arms -----------------------------------------------------------------------------------------

// Ours: the export run over the engine.
int export_run(std::string_view format, std::uint64_t rows, const std::filesystem::path& folder) {
    Engine engine(rows);
    qv::metadata::ExportServices services{
        .run_query = [&](const qv::query::QueryRequest& request) -> qv::Result<qv::query::QueryResult> {
            return engine.page(static_cast<std::uint64_t>(request.offset), request.max_rows);
        },
        .emit = nullptr,
        .temp_dir = qv::store::DataDir::at(folder / "tmp"),
    };
    qv::metadata::ExportRequest request;
    request.sql = "select * from t";
    request.path = (folder / ("ours." + std::string(format))).string();
    request.format = std::string(format);
    request.max_rows = rows;
    const std::atomic<bool> cancel = false;
    const qv::connections::Connection connection;
    auto result = qv::metadata::run_export(connection, request, services, cancel);
    if (!result || result->rows != rows) {
        std::fprintf(stderr, "export failed: %s\n", result ? "short" : result.error().c_str());
        return 1;
    }
    return 0;
}

int xlsx_baseline(std::uint64_t rows, const std::filesystem::path& folder) {
    Engine engine(rows);
    const std::string tmp = (folder / "tmp").string();
    std::filesystem::create_directories(tmp);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmp.c_str());
    const std::string path = (folder / "baseline.xlsx").string();
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < kColumns; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                               engine.meta()[static_cast<std::size_t>(c)].name.c_str(), nullptr);
    std::string text;
    engine.each_cell(
        [&](std::uint64_t r, std::uint32_t c, std::optional<std::string_view> value) {
            if (!value || value->empty()) return;
            const auto row = static_cast<lxw_row_t>(r + 1);
            text.assign(*value);
            if (c < 4) {
                worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), std::strtod(text.c_str(), nullptr),
                                       nullptr);
            } else {
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), text.c_str(), nullptr);
            }
        },
        [] {});
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

int csv_baseline(std::uint64_t rows, const std::filesystem::path& folder) {
    Engine engine(rows);
    std::FILE* file = std::fopen((folder / "baseline.csv").c_str(), "wb");
    if (!file) return 1;
    static char buffer[64 * 1024];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    for (int c = 0; c < kColumns; ++c) {
        if (c) std::fputc(',', file);
        std::fputs(engine.meta()[static_cast<std::size_t>(c)].name.c_str(), file);
    }
    std::fputc('\n', file);
    engine.each_cell(
        [&](std::uint64_t, std::uint32_t c, std::optional<std::string_view> value) {
            if (c) std::fputc(',', file);
            if (value) std::fwrite(value->data(), 1, value->size(), file);
        },
        [&] { std::fputc('\n', file); });
    return std::fclose(file) == 0 ? 0 : 1;
}

// ---- the runs -----------------------------------------------------------------------------------------

struct Run {
    double seconds = 0;  // CPU, user and system
    double wall = 0;
    double peak_mb = 0;
    double bytes = 0;  // of the file written
};

// Starts this program again for one arm; its time and peak resident set.
Run run_arm(const char* self, const std::string& arm, std::uint64_t rows) {
    char pattern[] = "/var/tmp/qv-export-bench-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    const std::filesystem::path folder = pattern;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string count = std::to_string(rows);
        ::execl(self, self, "--arm", arm.c_str(), count.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "arm %s failed\n", arm.c_str());
        std::exit(1);
    }
    Run run;
    const auto time_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    run.seconds = time_of(usage.ru_utime) + time_of(usage.ru_stime);
    run.wall = std::chrono::duration<double>(end - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) run.bytes = static_cast<double>(entry.file_size());
    std::filesystem::remove_all(folder);
    return run;
}

int arm_main(std::string_view arm, std::uint64_t rows, const std::filesystem::path& folder) {
    if (arm == "ours-xlsx") return export_run("xlsx", rows, folder);
    if (arm == "ours-csv") return export_run("csv", rows, folder);
    if (arm == "baseline-xlsx") return xlsx_baseline(rows, folder);
    if (arm == "baseline-csv") return csv_baseline(rows, folder);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--arm")
        return arm_main(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes
    const double cells = static_cast<double>(kRows) * kColumns;
    std::printf("export of %llu rows x %d columns, %d rounds of ours against the baseline\n",
                static_cast<unsigned long long>(kRows), kColumns, kRounds);
    for (const std::string format : {"xlsx", "csv"}) {
        std::vector<double> ratios, ours_seconds, base_seconds;
        Run ours, base;
        for (int round = 0; round < kRounds; ++round) {
            ours = run_arm(argv[0], "ours-" + format, kRows);
            base = run_arm(argv[0], "baseline-" + format, kRows);
            ratios.push_back(base.seconds / ours.seconds);
            ours_seconds.push_back(ours.seconds);
            base_seconds.push_back(base.seconds);
        }
        const double ours_s = median(ours_seconds);
        const double base_s = median(base_seconds);
        const double ratio = median(ratios);
        std::printf("%s: ours %.2f s CPU (%.2f s wall), %.1f M cells/s, %.1f MB/s (file %.1f MB, peak RSS %.1f MB)\n",
                    format.c_str(), ours_s, ours.wall, cells / ours_s / 1e6, ours.bytes / ours_s / 1e6,
                    ours.bytes / 1e6, ours.peak_mb);
        std::printf(
            "%s: baseline %.2f s CPU (%.2f s wall), %.1f M cells/s, %.1f MB/s (file %.1f MB, peak RSS %.1f MB)\n",
            format.c_str(), base_s, base.wall, cells / base_s / 1e6, base.bytes / base_s / 1e6, base.bytes / 1e6,
            base.peak_mb);
        std::printf("%s: throughput ratio ours/baseline %.2fx (median of %d rounds; target >= 0.8x) %s\n",
                    format.c_str(), ratio, kRounds, qv::bench::goal(ratio >= 0.8));
        const Run small = run_arm(argv[0], "ours-" + format, kSmallRows);
        const double growth = ours.peak_mb - small.peak_mb;
        std::printf(
            "%s: peak RSS %.1f MB at %llu rows, %.1f MB at %llu rows: +%.1f MB (target <= 10 MB, and under "
            "100 MB) %s\n",
            format.c_str(), small.peak_mb, static_cast<unsigned long long>(kSmallRows), ours.peak_mb,
            static_cast<unsigned long long>(kRows), growth, qv::bench::goal(growth <= 10 && ours.peak_mb < 100));
    }
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return qv::bench::goals_status();
}
