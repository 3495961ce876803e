// Reading a runReport answer of 100,000 rows x 5 columns: the whole reader (reportBytes scan, base64,
// UTF-8 check, XML, columns and rows) against a plain base64 decode plus a plain pugixml parse of the
// same document, in one run. Prints the speed ratio and the peak heap the reader holds (the answer body
// included, since the reader takes it), against the size of the answer. Heap use is counted by this
// program's own operator new and pugixml's allocation hooks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "core/codec/base64.hpp"
#include "query/runreport_answer.hpp"
#include "support/heap_peak.hpp"
#include "support/ratio_reporter.hpp"

namespace {

// ---- the answer ----------------------------------------------------------------------------------------

constexpr int kRows = 100000;

const std::string& report_xml() {
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA_DS><Brindle><R>"
                        "<__TELKACOLSET__ CNT=\"5\">"
                        "<COL><NAME>INVOICE_ID</NAME><TYPE>2</TYPE><TYPENAME/><MAXLEN>22</MAXLEN></COL>"
                        "<COL><NAME>INVOICE_NUM</NAME><TYPE>1</TYPE><TYPENAME/><MAXLEN>50</MAXLEN></COL>"
                        "<COL><NAME>AMOUNT</NAME><TYPE>2</TYPE><TYPENAME/><MAXLEN>22</MAXLEN></COL>"
                        "<COL><NAME>CREATED_ON</NAME><TYPE>12</TYPE><TYPENAME/><MAXLEN>7</MAXLEN></COL>"
                        "<COL><NAME>DESCRIPTION</NAME><TYPE>1</TYPE><TYPENAME/><MAXLEN>240</MAXLEN></COL>"
                        "</__TELKACOLSET__><__TELKAROWSET__>";
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            s += "<ROW><INVOICE_ID>" + n + "</INVOICE_ID><INVOICE_NUM>INV-" + n + "</INVOICE_NUM><AMOUNT>" + n +
                 ".25</AMOUNT><CREATED_ON>2024-01-" + std::to_string(1 + i % 28) +
                 "</CREATED_ON><DESCRIPTION>Invoice line " + n + " &amp; more</DESCRIPTION></ROW>";
        }
        return s + "</__TELKAROWSET__></R></Brindle></DATA_DS>";
    }();
    return text;
}

const std::string& answer() {
    static const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<env:Body><ns2:runReportResponse xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">"
        "<ns2:runReportReturn><ns2:reportBytes>" +
        qv::codec::base64_encode(report_xml()) +
        "</ns2:reportBytes><ns2:reportContentType>text/xml</ns2:reportContentType></ns2:runReportReturn>"
        "</ns2:runReportResponse></env:Body></env:Envelope>";
    return text;
}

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

void reader() {
    auto page = qv::query::parse_run_report_answer(answer());  // the copy stands for the body it takes
    if (!page || page->rows.size() != kRows) std::abort();
    benchmark::DoNotOptimize(page);
}

void RunReportReader(benchmark::State& state) {
    for (auto _ : state)
        reader();
}

void Base64AndPugixml(benchmark::State& state) {
    for (auto _ : state)
        baseline();
}

// Time and peak-heap ratios against the plain baseline, after the timed runs.
void print_summary(const qv::bench::RatioReporter& reporter) {
        const double size = static_cast<double>(answer().size());
        const double ours = static_cast<double>(qv::bench::peak_growth(reader));
        const double base = static_cast<double>(qv::bench::peak_growth(baseline));
        std::printf("answer: %d rows x 5 columns, %.1f MB\n", kRows, size / (1 << 20));
        if (reporter.has("RunReportReader") && reporter.has("Base64AndPugixml")) {
            const double r = reporter.time_ratio("RunReportReader", "Base64AndPugixml");
            std::printf("RunReportReader takes %.2fx the time of Base64AndPugixml (target <= 1.5x) %s\n", r,
                        r <= 1.5 ? "met" : "NOT MET");
        }
        std::printf("RunReportReader peak heap %.2fx the answer, body copy included (target <= 4x) %s\n",
                    ours / size, ours / size <= 4.0 ? "met" : "NOT MET");
        std::printf("Base64AndPugixml peak heap %.2fx the answer (for comparison)\n", base / size);
    }

}  // namespace

BENCHMARK(RunReportReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Base64AndPugixml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    pugi::set_memory_management_functions(qv::bench::counted_alloc, qv::bench::counted_free);
    answer();  // built before any measurement
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    benchmark::Shutdown();
    return 0;
}
