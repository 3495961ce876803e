// Reading an ORDS answer of 100,000 rows x 10 columns: our answer reader (exact number tokens, rows in
// one arena) against Boost.JSON's plain parse of the same bytes, in one run. Prints the speed ratio and
// the peak heap each one holds while reading, against the size of the answer. Then an answer of 21 rows
// with very many keys each, read into a page and written as the reply, at two sizes: its time per byte
// at twice the keys must stay within 1.2 times (linear), timed on a task worker as the program runs it.
// Heap use is counted by this program's own operator new. Exits with 1 when a goal is missed.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "core/json/json.hpp"
#include "query/ords_answer.hpp"
#include "query/run.hpp"
#include "support/goals.hpp"
#include "support/heap_peak.hpp"
#include "support/ords_answers.hpp"
#include "support/paired.hpp"
#include "support/ratio_reporter.hpp"
#include "support/run_flags.hpp"
#include "support/task_workers.hpp"

namespace {

using qv::bench::kOrdsRows;
using qv::bench::ords_invoice_answer;
using qv::bench::ords_wide_answer;

void OrdsReader(benchmark::State& state) {
    const std::string& text = ords_invoice_answer();
    for (auto _ : state) {
        auto read = qv::query::read_ords_answer(text);
        if (!read || read->items.size() != kOrdsRows) state.SkipWithError("the answer did not read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BoostParse(benchmark::State& state) {
    const std::string& text = ords_invoice_answer();
    for (auto _ : state) {
        auto value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr int kFewKeys = 25000;
constexpr int kManyKeys = 50000;

// The road of a page: the answer read, its page built, and the page written as the reply.
void wide_page(int keys) {
    auto read = qv::query::read_ords_answer(ords_wide_answer(keys));
    if (!read) std::abort();
    const auto page = qv::query::ords_result(std::move(*read), 20);
    if (page.columns.size() != static_cast<std::size_t>(keys) || page.rows.size() != 20) std::abort();
    auto reply = qv::json::to_json(page, qv::json::Layout::Compact);
    benchmark::DoNotOptimize(reply);
}

void WideRows(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    ords_wide_answer(keys);
    for (auto _ : state)
        wide_page(keys);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ords_wide_answer(keys).size()));
}

BENCHMARK(OrdsReader)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BoostParse)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(WideRows)->Arg(kFewKeys)->Arg(kManyKeys)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Speed and peak-heap ratios against Boost.JSON, after the timed runs.
void print_summary(const qv::bench::RatioReporter& reporter) {
    const double size = static_cast<double>(ords_invoice_answer().size());
    const double ours = static_cast<double>(qv::bench::peak_growth([] {
        auto read = qv::query::read_ords_answer(ords_invoice_answer());
        benchmark::DoNotOptimize(read);
    }));
    const double boost_peak = static_cast<double>(qv::bench::peak_growth([] {
        auto value = boost::json::parse(ords_invoice_answer());
        benchmark::DoNotOptimize(value);
    }));
    std::printf("answer: %d rows x 10 columns, %.1f MB\n", kOrdsRows, size / (1 << 20));
    if (reporter.has("OrdsReader") && reporter.has("BoostParse")) {
        const double r = reporter.time_ratio("BoostParse", "OrdsReader");
        std::printf("OrdsReader vs BoostParse speed ratio %.2fx (target >= 0.5x) %s\n", r, qv::bench::goal(r >= 0.5));
    }
    // The answer text itself is held by the caller either way; this is what reading adds.
    std::printf("OrdsReader peak heap while reading %.2fx the answer (target <= 3x) %s\n", ours / size,
                qv::bench::goal(ours / size <= 3.0));
    std::printf("BoostParse peak heap while reading %.2fx the answer (for comparison)\n", boost_peak / size);

    std::printf("21 rows of many keys each, read, paged and written as the reply:\n");
    const int sizes[] = {kFewKeys, kManyKeys};
    double bytes[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        bytes[k] = static_cast<double>(ords_wide_answer(sizes[k]).size());
        const std::string name = "WideRows/" + std::to_string(sizes[k]);
        const double seconds = reporter.has(name) ? reporter.seconds(name) : 0;
        std::printf("  %6d keys, %5.1f MB: %8.1f ms, %5.2f ns per byte\n", sizes[k], bytes[k] / (1 << 20),
                    seconds * 1e3, seconds / bytes[k] * 1e9);
    }
    // On a worker of the program's task runner, as the program reads, pages and writes a page: its heap
    // is the worker's own, and the times are that thread's.
    double paired = 0;
    qv::bench::TaskWorkers().run([&] {
        paired = qv::bench::paired_ratio(
            15, [] { wide_page(kManyKeys); }, [] { wide_page(kFewKeys); });
    });
    const double scaling = paired * bytes[0] / bytes[1];
    std::printf("  time per byte, %d keys over %d keys: %.2f (median of 15 paired rounds; target <= 1.2) %s\n",
                kManyKeys, kFewKeys, scaling, qv::bench::goal(scaling <= 1.2));
}

}  // namespace

int main(int argc, char** argv) {
    ords_invoice_answer();  // built before any measurement
    qv::bench::RunFlags flags(argc, argv);
    benchmark::Initialize(&flags.argc(), flags.argv());
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    benchmark::Shutdown();
    return qv::bench::goals_status();
}
