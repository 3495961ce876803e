// Reading runReport answers. The main shape, 100,000 rows x 5 columns: the whole reader (reportBytes
// scan, base64, UTF-8 check, the one pass over the XML, columns and rows) against a plain base64 decode
// plus a plain pugixml parse of the same document, in one run, also in pairs of rounds (the main ratio).
// Then answers whose rows name columns no query has: a new name in every row
// (`<ROW><c0/></ROW><ROW><c1/></ROW>…`, refused past 1,000 columns), and 1,000 names in turn, each at two
// sizes: time per byte at four times the rows within 1.2 times (linear). Prints the ratios, and the peak
// heap the reader holds (the answer body included, since the reader takes it) against the size of the
// answer; exits with 1 when a goal is missed. Heap use is counted by this program's own operator new and
// pugixml's allocation hooks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "core/codec/base64.hpp"
#include "query/runreport_answer_detail.hpp"
#include "support/goals.hpp"
#include "support/heap_peak.hpp"
#include "support/paired.hpp"
#include "support/ratio_reporter.hpp"
#include "support/report_answers.hpp"
#include "support/run_flags.hpp"

namespace {

// ---- the answers ---------------------------------------------------------------------------------------

using qv::bench::kReportRows;
using qv::bench::report_envelope;

const std::string& answer() {
    return qv::bench::invoice_report_answer();
}

// Rows that each carry one empty cell: under a new name in every row, or under 1,000 names in turn.
enum class Names { New, InTurn };

const std::string& names_answer(Names names, int rows) {
    static std::map<std::pair<Names, int>, std::string> made;
    auto& text = made[{names, rows}];
    if (text.empty()) {
        std::string s =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA_DS><R><__TELKACOLSET__ CNT=\"0\">"
            "</__TELKACOLSET__><__TELKAROWSET__>";
        for (int i = 0; i < rows; ++i)
            s += "<ROW><c" + std::to_string(names == Names::New ? i : i % 1000) + "/></ROW>";
        text = report_envelope(s + "</__TELKAROWSET__></R></DATA_DS>");
    }
    return text;
}

constexpr int kSmall = 8000;
constexpr int kLarge = 32000;

// ---- the readers ---------------------------------------------------------------------------------------

// The baseline: the base64 text cut out by hand, decoded, and parsed by pugixml with default options.
void baseline() {
    const std::string& a = answer();
    const auto begin = a.find("<ns2:reportBytes>") + 17;
    const auto end = a.find("</ns2:reportBytes>");
    auto decoded = qv::codec::base64_decode(std::string_view(a).substr(begin, end - begin));
    pugi::xml_document doc;
    auto result = doc.load_buffer(decoded->data(), decoded->size());
    benchmark::DoNotOptimize(result);
}

// The reader takes the answer body; the program hands it over without a copy.
void read(std::string body) {
    auto page = qv::query::parse_run_report_answer(std::move(body));
    if (!page || page->rows.size() != kReportRows) std::abort();
    benchmark::DoNotOptimize(page);
}

void reader() {
    read(answer());  // the copy stands for the body it takes
}

void read_names(Names names, int rows) {
    auto page = qv::query::parse_run_report_answer(names_answer(names, rows));
    // A new name in every row passes the column limit; 1,000 names in turn are read whole.
    if (names == Names::New ? page || page.error() != qv::query::text::kTooManyColumns
                            : !page || page->rows.size() != static_cast<std::size_t>(rows))
        std::abort();
    benchmark::DoNotOptimize(page);
}

void RunReportReader(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string body = answer();
        state.ResumeTiming();
        read(std::move(body));
    }
}

void Base64AndPugixml(benchmark::State& state) {
    for (auto _ : state)
        baseline();
}

void NewNameEachRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    names_answer(Names::New, rows);
    for (auto _ : state)
        read_names(Names::New, rows);
}

void NamesInTurn(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    names_answer(Names::InTurn, rows);
    for (auto _ : state)
        read_names(Names::InTurn, rows);
}

BENCHMARK(RunReportReader)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Base64AndPugixml)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(NewNameEachRow)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(NamesInTurn)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// ---- the summary ---------------------------------------------------------------------------------------

// Time per answer byte and peak heap at both sizes; linear time keeps the time per byte. The ratio of
// the two is taken in paired rounds.
void print_shape(const qv::bench::RatioReporter& reporter, const char* benchmark, Names names, const char* what) {
    std::printf("%s:\n", what);
    bool memory_met = true;
    const int sizes[] = {kSmall, kLarge};
    double bytes[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const int rows = sizes[k];
        bytes[k] = static_cast<double>(names_answer(names, rows).size());
        const double peak = static_cast<double>(qv::bench::peak_growth([&] { read_names(names, rows); }));
        const std::string name = std::string(benchmark) + "/" + std::to_string(rows);
        const double seconds = reporter.has(name) ? reporter.seconds(name) : 0;
        memory_met = memory_met && peak / bytes[k] <= 4.0;
        std::printf("  %6d rows, %8.0f bytes: %8.3f ms, %5.2f ns per byte, peak heap %.2fx the answer\n", rows,
                    bytes[k], seconds * 1e3, seconds / bytes[k] * 1e9, peak / bytes[k]);
    }
    const double paired = qv::bench::paired_ratio(
        31, [&] { read_names(names, kLarge); }, [&] { read_names(names, kSmall); });
    const double scaling = paired * bytes[0] / bytes[1];
    std::printf(
        "  time per byte, %d rows over %d rows: %.2f (median of 31 paired rounds; target <= 1.2) %s; "
        "peak heap (target <= 4x) %s\n",
        kLarge, kSmall, scaling, qv::bench::goal(scaling <= 1.2), qv::bench::goal(memory_met));
}

void print_summary(const qv::bench::RatioReporter& reporter) {
    const double size = static_cast<double>(answer().size());
    const double ours = static_cast<double>(qv::bench::peak_growth(reader));
    const double base = static_cast<double>(qv::bench::peak_growth(baseline));
    std::printf("answer: %d rows x 5 columns, %.1f MB\n", kReportRows, size / (1 << 20));
    if (reporter.has("RunReportReader") && reporter.has("Base64AndPugixml"))
        std::printf("RunReportReader takes %.2fx the time of Base64AndPugixml (medians of the runs above)\n",
                    reporter.time_ratio("RunReportReader", "Base64AndPugixml"));
    const double paired = qv::bench::paired_ratio(
        31, [] { return answer(); }, read, baseline);
    std::printf(
        "RunReportReader takes %.2fx the time of Base64AndPugixml (median of 31 paired rounds; "
        "target <= 1.5x) %s\n",
        paired, qv::bench::goal(paired <= 1.5));
    std::printf("RunReportReader peak heap %.2fx the answer, body copy included (target <= 4x) %s\n", ours / size,
                qv::bench::goal(ours / size <= 4.0));
    std::printf("Base64AndPugixml peak heap %.2fx the answer (for comparison)\n", base / size);
    print_shape(reporter, "NewNameEachRow", Names::New, "a new column name in every row (refused past 1000 columns)");
    print_shape(reporter, "NamesInTurn", Names::InTurn, "1000 column names in turn, one cell per row");
}

}  // namespace

int main(int argc, char** argv) {
    pugi::set_memory_management_functions(qv::bench::counted_alloc, qv::bench::counted_free);
    answer();  // built before any measurement
    qv::bench::RunFlags flags(argc, argv);
    benchmark::Initialize(&flags.argc(), flags.argv());
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    benchmark::Shutdown();
    return qv::bench::goals_status();
}
