// bip_run_report of a 100 MB CSV output through the tool dispatcher, the service's answer handed over by
// a backend that answers at once: the answer is parsed, reportBytes taken out and decoded in place, and
// the first 204800 bytes inlined as text. Against its floor, one pass over the same bytes in memory
// already touched: a base64 decode in place of the payload, copied beforehand into a buffer that every
// round reuses, as the tool decodes in the answer body it was handed. In one run (median of paired
// rounds, thread CPU time: the tool runs on this thread's own io_context). Prints the ratio (target <=
// 2x) and the peak heap of the call, the answer body included, against the output's size (target <= 3x);
// exits with 1 when a goal is missed. Heap use is counted by this program's own operator new and
// pugixml's hooks.
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "core/codec/base64.hpp"
#include "support/bip_run_tool.hpp"
#include "support/goals.hpp"
#include "support/heap_peak.hpp"
#include "support/paired.hpp"

namespace {

using qv::bench::csv_answer;
using qv::bench::csv_encoded;
using qv::bench::kCsvOutputBytes;

// The floor's buffer: its memory is touched once and reused by every round.
std::string& floor_buffer() {
    static std::string buffer;
    return buffer;
}

void fill_floor_buffer() {
    floor_buffer().assign(csv_encoded());
}

void floor_decode() {
    if (!qv::codec::base64_decode_in_place(floor_buffer()) || floor_buffer().size() != kCsvOutputBytes) std::abort();
}

}  // namespace

int main() {
    pugi::set_memory_management_functions(qv::bench::counted_alloc, qv::bench::counted_free);
    csv_answer();  // built before any measurement
    floor_buffer().reserve(csv_encoded().size());
    const double output = static_cast<double>(kCsvOutputBytes);

    const double paired = qv::bench::paired_ratio(
        11,
        [] {
            fill_floor_buffer();
            return csv_answer();  // the body the HTTP client would hand over
        },
        qv::bench::run_bip_tool, floor_decode);
    const double ours = static_cast<double>(qv::bench::peak_growth([] { qv::bench::run_bip_tool(csv_answer()); }));
    std::printf("output: %.0f MB of CSV, answer %.1f MB\n", output / (1 << 20),
                static_cast<double>(csv_answer().size()) / (1 << 20));
    std::printf(
        "bip_run_report takes %.2fx the time of a base64 decode in place in touched memory (median of 11 paired "
        "rounds; target <= 2x) %s\n",
        paired, qv::bench::goal(paired <= 2.0));
    std::printf("bip_run_report peak heap %.2fx the output, answer body included (target <= 3x) %s\n", ours / output,
                qv::bench::goal(ours / output <= 3.0));
    return qv::bench::goals_status();
}
