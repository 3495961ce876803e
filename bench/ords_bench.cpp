// Reading an ORDS answer of 100,000 rows x 10 columns: our answer reader (exact number tokens, rows in
// one arena) against Boost.JSON's plain parse of the same bytes, in one run. Prints the speed ratio and
// the peak heap each one holds while reading, against the size of the answer. Heap use is counted by
// this program's own operator new.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "query/ords_answer.hpp"
#include "support/heap_peak.hpp"
#include "support/ratio_reporter.hpp"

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

BENCHMARK(OrdsReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BoostParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    }

}  // namespace

int main(int argc, char** argv) {
    answer();  // built before any measurement
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    benchmark::Shutdown();
    return 0;
}
