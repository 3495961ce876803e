// The strict record reader and the writer against Boost.JSON's own parse and serialize of the same
// 20 MB document of history records, in one run. Prints each speed ratio at the end.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "core/json/json.hpp"
#include "support/goals.hpp"
#include "support/ratio_reporter.hpp"
#include "workspace/history.hpp"

namespace {

using qv::workspace::History;

// Adds entries until an estimated 560 bytes each reach the target, without measuring the real
// text: for 20 << 20 bytes that is 37,450 entries. The true size of the document is printed with
// the ratios.
History make_history(std::size_t target_bytes) {
    History h;
    std::size_t approx = 0;
    for (std::uint64_t i = 0; approx < target_bytes; ++i) {
        qv::workspace::HistoryEntry e;
        e.id = "h-1765600000000-" + std::to_string(i);
        // The statement holds line breaks, a tab, quotes and letters beyond ASCII, so reader and
        // writer have to handle escapes and multi-byte characters in every entry rather than just
        // copy plain text.
        e.sql =
            "select h.invoice_id, h.invoice_num, l.line_number, l.amount\n  from ap_invoices_all h\n"
            "  join ap_invoice_lines_all l on l.invoice_id = h.invoice_id\n where h.vendor_id = :vendor_" +
            std::to_string(i % 97) + "\n   and h.creation_date > sysdate - \"30\"\t-- é ünïcode";
        // One parameter leaves its last field empty and the other fills it, so both forms occur in
        // every entry.
        e.params = {{"vendor", std::to_string(i * 7919), "NUMBER", std::nullopt},
                    {"from", "2026-01-01", "DATE", "YYYY-MM-DD"}};
        // The connection's id and name use the same i % 5, so each of the five ids goes with one
        // name.
        e.connection_id = "0f8e2a7c-4d1b-4c5e-9a3f-" + std::to_string(100000000000 + i % 5);
        e.connection_name = "Fusion DEV " + std::to_string(i % 5);
        e.connection_kind = i % 3 ? "fusion" : "atp";
        e.ran_at = 1765600000000 + i * 1000;
        e.first_ran_at = e.ran_at - 86400000;
        e.runs = static_cast<std::uint32_t>(1 + i % 40);
        e.duration_ms = 120 + i % 5000;
        // The two conditions run on different cycles, so the entries mix set and unset fields:
        // entry 0 has only an error, entry 4 has neither, and entry 9 has both.
        if (i % 4) e.row_count = i % 20;
        if (i % 9 == 0) e.error = "ORA-00942: table or view does not exist";
        e.pinned = i % 11 == 0;
        approx += 560;
        h.entries.push_back(std::move(e));
    }
    return h;
}

// Both parsers read this one text, which the project's own writer produces. Each benchmark first
// asks for it ahead of its timed loop, so building it is not timed.
const std::string& document() {
    static const std::string text = qv::json::to_json(make_history(20u << 20), qv::json::Layout::Compact);
    return text;
}

void StrictReader(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto history = qv::json::parse_text<History>(text);
        if (!history) state.SkipWithError(history.error().c_str());
        benchmark::DoNotOptimize(history);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BoostParse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Writer(benchmark::State& state) {
    // Parsing the document back into records is preparation and stays outside the timed loop, as
    // the Boost.JSON parse does in BoostSerialize.
    const History history = *qv::json::parse_text<History>(document());
    for (auto _ : state) {
        auto text = qv::json::to_json(history, qv::json::Layout::Compact);
        benchmark::DoNotOptimize(text);
    }
    // Both writing benchmarks count the size of the document, not of the text they produce, so
    // their byte rates share one scale.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void BoostSerialize(benchmark::State& state) {
    const boost::json::value value = boost::json::parse(document());
    for (auto _ : state) {
        auto text = boost::json::serialize(value);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

BENCHMARK(StrictReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BoostParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Writer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BoostSerialize)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Speed ratios against Boost.JSON, after the timed runs.
void print_ratios(const qv::bench::RatioReporter& reporter) {
    // The names are given as ours then theirs but passed on the other way round, because
    // time_ratio divides the first one's time by the second's. If Boost.JSON takes 40 ms and ours
    // 80 ms, the result is 0.5, which just meets the reader's target.
    auto ratio = [&](const char* ours, const char* theirs, double target) {
        // Speed ratio: their time over ours (above 1 means faster than the baseline).
        const double r = reporter.time_ratio(theirs, ours);
        std::printf("%-14s vs %-14s speed ratio %.2fx (target >= %.1fx) %s\n", ours, theirs, r, target,
                    qv::bench::goal(r >= target));
    };
    std::printf("document: %.1f MB\n", static_cast<double>(document().size()) / (1 << 20));
    ratio("StrictReader", "BoostParse", 0.5);
    ratio("Writer", "BoostSerialize", 0.8);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, since the ratios come from the times the reporter collected, and to
    // precede goals_status(), since this is where the goals are checked.
    print_ratios(reporter);
    benchmark::Shutdown();
    return qv::bench::goals_status();
}
