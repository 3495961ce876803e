// Reading an ORDS answer of 100,000 rows x 10 columns: our answer reader (exact number tokens, rows in
// one arena) against Boost.JSON's plain parse of the same bytes, in one run. Prints the speed ratio and
// the peak heap each one holds while reading, against the size of the answer. Then an answer of 21 rows
// with very many keys each, read into a page and written as the reply, at two sizes, to show that its
// time follows the answer's size. Heap use is counted by this program's own operator new.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "core/json/json.hpp"
#include "query/ords_answer.hpp"
#include "query/run.hpp"
#include "support/heap_peak.hpp"
#include "support/paired.hpp"
#include "support/ratio_reporter.hpp"
#include "support/run_flags.hpp"
#include "support/steady_heap.hpp"

namespace {

// ---- the answer ----------------------------------------------------------------------------------------

constexpr int kRows = 100000;

const std::string& answer() {
    static const std::string text = [] {
        std::string s;
        s.reserve(std::size_t{kRows} * 260);
        s += R"({"env":{"defaultTimeZone":"UTC"},"items":[{"statementId":1,"statementType":"query",)"
             R"("statementPos":{"startLine":1,"endLine":1},"statementText":"select * from invoices",)"
             R"("resultSet":{"metadata":[)";
        const char* names[] = {"invoice_id", "invoice_num", "amount",   "quantity", "created_at",
                               "status",     "description", "tax_rate", "currency", "parent_id"};
        const char* types[] = {"NUMBER",   "VARCHAR2", "NUMBER", "NUMBER",   "TIMESTAMP",
                               "VARCHAR2", "VARCHAR2", "NUMBER", "VARCHAR2", "NUMBER"};
        for (int c = 0; c < 10; ++c) {
            std::string upper = names[c];
            for (char& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            s += std::string(c ? "," : "") + R"({"columnName":")" + upper + R"(","jsonColumnName":")" + names[c] +
                 R"(","columnTypeName":")" + types[c] + R"(","precision":38,"scale":0,"isNullable":1})";
        }
        s += R"(],"items":[)";
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            s += i ? ",{" : "{";
            s += "\"invoice_id\":" + std::to_string(1000000 + i);
            s += ",\"invoice_num\":\"INV-2026-" + n + "\"";
            s += ",\"amount\":" + std::to_string(i % 100000) + "." + std::to_string(10 + i % 90);
            s += ",\"quantity\":" + std::to_string(i % 250);
            s += ",\"created_at\":\"2026-01-" + std::to_string(10 + i % 19) + "T10:20:30.123Z\"";
            s += i % 7 ? ",\"status\":\"VALIDATED\"" : ",\"status\":\"NEEDS REVALIDATION\"";
            s += i % 11 ? ",\"description\":\"Office supplies for the Paris branch, order " + n + "\""
                        : ",\"description\":\"R\\u00e9sum\\u00e9 \\\"quoted\\\"\\nsecond line\"";
            s += ",\"tax_rate\":0.0825";
            s += ",\"currency\":\"EUR\"";
            s += i % 3 ? ",\"parent_id\":null" : ",\"parent_id\":" + std::to_string(999000000000000000LL + i);
            s += "}";
        }
        s += R"(],"hasMore":false,"limit":100000,"offset":0,"count":100000},"response":[],"result":0}]})";
        return s;
    }();
    return text;
}

void OrdsReader(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        auto read = qv::query::read_ords_answer(text);
        if (!read || read->items.size() != kRows) state.SkipWithError("the answer did not read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BoostParse(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        auto value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 21 rows (the editor's page and one more) that each carry `keys` members and no metadata: every key
// becomes a column.
const std::string& wide_answer(int keys) {
    static std::map<int, std::string> made;
    std::string& s = made[keys];
    if (s.empty()) {
        s = R"({"items":[{"statementId":1,"statementType":"query","resultSet":{"metadata":[],"items":[)";
        for (int row = 0; row < 21; ++row) {
            s += row ? ",{" : "{";
            for (int k = 0; k < keys; ++k)
                s += (k ? ",\"c" : "\"c") + std::to_string(k) + "\":" + std::to_string((row + k) % 10);
            s += "}";
        }
        s += R"(],"hasMore":false}}]})";
    }
    return s;
}

constexpr int kFewKeys = 25000;
constexpr int kManyKeys = 50000;

// The road of a page: the answer read, its page built, and the page written as the reply.
void wide_page(int keys) {
    auto read = qv::query::read_ords_answer(wide_answer(keys));
    if (!read) std::abort();
    const auto page = qv::query::ords_result(std::move(*read), 20);
    if (page.columns.size() != static_cast<std::size_t>(keys) || page.rows.size() != 20) std::abort();
    auto reply = qv::json::to_json(page, qv::json::Layout::Compact);
    benchmark::DoNotOptimize(reply);
}

void WideRows(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    wide_answer(keys);
    for (auto _ : state)
        wide_page(keys);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wide_answer(keys).size()));
}

BENCHMARK(OrdsReader)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BoostParse)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(WideRows)->Arg(kFewKeys)->Arg(kManyKeys)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Speed and peak-heap ratios against Boost.JSON, after the timed runs.
void print_summary(const qv::bench::RatioReporter& reporter) {
    const double size = static_cast<double>(answer().size());
    const double ours = static_cast<double>(qv::bench::peak_growth([] {
        auto read = qv::query::read_ords_answer(answer());
        benchmark::DoNotOptimize(read);
    }));
    const double boost_peak = static_cast<double>(qv::bench::peak_growth([] {
        auto value = boost::json::parse(answer());
        benchmark::DoNotOptimize(value);
    }));
    std::printf("answer: %d rows x 10 columns, %.1f MB\n", kRows, size / (1 << 20));
    if (reporter.has("OrdsReader") && reporter.has("BoostParse")) {
        const double r = reporter.time_ratio("BoostParse", "OrdsReader");
        std::printf("OrdsReader vs BoostParse speed ratio %.2fx (target >= 0.5x) %s\n", r,
                    r >= 0.5 ? "met" : "NOT MET");
    }
    // The answer text itself is held by the caller either way; this is what reading adds.
    std::printf("OrdsReader peak heap while reading %.2fx the answer (target <= 3x) %s\n", ours / size,
                ours / size <= 3.0 ? "met" : "NOT MET");
    std::printf("BoostParse peak heap while reading %.2fx the answer (for comparison)\n", boost_peak / size);

    std::printf("21 rows of many keys each, read, paged and written as the reply:\n");
    const int sizes[] = {kFewKeys, kManyKeys};
    double bytes[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        bytes[k] = static_cast<double>(wide_answer(sizes[k]).size());
        const std::string name = "WideRows/" + std::to_string(sizes[k]);
        const double seconds = reporter.has(name) ? reporter.seconds(name) : 0;
        std::printf("  %6d keys, %5.1f MB: %8.1f ms, %5.2f ns per byte\n", sizes[k], bytes[k] / (1 << 20),
                    seconds * 1e3, seconds / bytes[k] * 1e9);
    }
    const double paired = qv::bench::paired_ratio(
        15, [] { wide_page(kManyKeys); }, [] { wide_page(kFewKeys); });
    std::printf("  time per byte, %d keys over %d keys: %.2f (median of 15 paired rounds; linear: about 1)\n",
                kManyKeys, kFewKeys, paired * bytes[0] / bytes[1]);
}

}  // namespace

int main(int argc, char** argv) {
    qv::bench::steady_heap();
    answer();  // built before any measurement
    qv::bench::RunFlags flags(argc, argv);
    benchmark::Initialize(&flags.argc(), flags.argv());
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    benchmark::Shutdown();
    return 0;
}
