// The work that meets the allocator hardest, run as the program runs it (on a task worker's thread):
// a large ORDS page (100,000 rows x 10 columns read, paged and written as the reply), a large runReport
// answer (100,000 rows x 5 columns) read, and bip_run_report of a 100 MB CSV output. Prints each one's
// median thread CPU time over the rounds, and the anonymous memory the process keeps once the work is
// over and it has idled a while, against before. bench/allocator_candidates.sh runs it under each
// candidate policy (environment settings and preloaded allocators). QV_BENCH_ROUNDS overrides the 7
// rounds, QV_BENCH_SETTLE the 8 seconds idle.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/json/json.hpp"
#include "query/ords_answer.hpp"
#include "query/run.hpp"
#include "query/runreport_answer_detail.hpp"
#include "support/bip_run_tool.hpp"
#include "support/median.hpp"
#include "support/ords_answers.hpp"
#include "support/paired.hpp"
#include "support/process_pss.hpp"
#include "support/report_answers.hpp"
#include "support/task_workers.hpp"

namespace {

int env_int(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text ? std::max(1, std::atoi(text)) : fallback;
}

void ords_page() {
    auto read = qv::query::read_ords_answer(qv::bench::ords_invoice_answer());
    if (!read) std::abort();
    const auto page = qv::query::ords_result(std::move(*read), qv::bench::kOrdsRows);
    auto reply = qv::json::to_json(page, qv::json::Layout::Compact);
    if (page.rows.size() != qv::bench::kOrdsRows || reply.empty()) std::abort();
}

void report_answer(std::string body) {
    auto page = qv::query::parse_run_report_answer(std::move(body));
    if (!page || page->rows.size() != qv::bench::kReportRows) std::abort();
}

// The thread CPU time of `work` given the input `prepare` makes (untimed, on the same thread).
template <class Prepare, class Work>
double timed(Prepare&& prepare, Work&& work) {
    auto input = prepare();
    const double t0 = qv::bench::thread_seconds();
    work(std::move(input));
    return qv::bench::thread_seconds() - t0;
}

}  // namespace

int main() {
    const int rounds = env_int("QV_BENCH_ROUNDS", 7);
    const int settle = env_int("QV_BENCH_SETTLE", 8);
    // Built before any measurement, and counted in the memory before.
    qv::bench::ords_invoice_answer();
    qv::bench::invoice_report_answer();
    qv::bench::csv_answer();
    qv::bench::bip_run_tool();

    qv::bench::TaskWorkers worker;
    const long before = qv::bench::pss_kib(::getpid()).data;
    std::vector<double> ords, report, tool;
    for (int round = 0; round < rounds; ++round) {
        worker.run([&] {
            ords.push_back(timed([] { return 0; }, [](int) { ords_page(); }));
            report.push_back(timed([] { return qv::bench::invoice_report_answer(); }, report_answer));
            tool.push_back(timed([] { return qv::bench::csv_answer(); }, qv::bench::run_bip_tool));
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const long after = qv::bench::pss_kib(::getpid()).data;
    std::printf("ords_page_ms %.1f report_answer_ms %.1f bip_tool_ms %.1f kept_mib %.1f\n",
                qv::bench::median(ords) * 1e3, qv::bench::median(report) * 1e3, qv::bench::median(tool) * 1e3,
                static_cast<double>(after - before) / 1024);
    return 0;
}
