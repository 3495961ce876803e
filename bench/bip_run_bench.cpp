// bip_run_report of a 100 MB CSV output through the tool dispatcher, the service's answer handed over by
// a backend that answers at once: the answer is parsed, reportBytes taken out and decoded, and the first
// 204800 bytes inlined as text. Against a plain base64 decode of the same payload, in one run (median
// of paired rounds, thread CPU time: the tool runs on this thread's own io_context). Prints the ratio
// (target <= 2x) and the peak heap of the call, the answer body included, against the output's size
// (target <= 3x). Heap use is counted by this program's own operator new and pugixml's hooks.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "core/codec/base64.hpp"
#include "mcp/router_state.hpp"
#include "mcp/state.hpp"
#include "mcp/tool_call.hpp"
#include "support/heap_peak.hpp"
#include "support/idle_mcp_backend.hpp"
#include "support/paired.hpp"
#include "support/steady_heap.hpp"

namespace {

constexpr std::size_t kOutputBytes = std::size_t{100} << 20;

const std::string& csv_output() {
    static const std::string text = [] {
        std::string s = "INVOICE_ID,INVOICE_NUM,AMOUNT,INVOICE_DATE,DESCRIPTION\n";
        s.reserve(kOutputBytes + 128);
        for (std::size_t i = 0; s.size() < kOutputBytes; ++i) {
            const std::string n = std::to_string(i);
            s += n + ",INV-" + n + "," + n + ".25,2026-11-" + std::to_string(10 + i % 19) + ",\"Invoice line " + n +
                 ", freight and handling\"\n";
        }
        s.resize(kOutputBytes);
        return s;
    }();
    return text;
}

const std::string& encoded() {
    static const std::string text = qv::codec::base64_encode(csv_output());
    return text;
}

const std::string& answer() {
    static const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
        "xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Header/><env:Body><ns2:runReportResponse "
        "xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\"><ns2:runReportReturn><ns2:reportBytes>" +
        encoded() +
        "</ns2:reportBytes><ns2:reportContentType>text/csv</ns2:reportContentType></ns2:runReportReturn>"
        "</ns2:runReportResponse></env:Body></env:Envelope>";
    return text;
}

// Answers every catalog call with the body it was handed last, as the HTTP client hands over its body.
class AnsweringBackend final : public qv::bench::IdleMcpBackend {
public:
    explicit AnsweringBackend(qv::connections::Connection connection) : connection_(std::move(connection)) {}
    qv::Result<qv::connections::ConnectionList> load_connections() override {
        return qv::connections::shared_list({connection_});
    }
    qv::mcp::Task<std::string> catalog_soap_call(qv::connections::Connection, std::string, std::string) override {
        co_return std::move(next);
    }
    std::string next;

private:
    qv::connections::Connection connection_;
};

struct Tool {
    std::shared_ptr<AnsweringBackend> backend;
    qv::mcp::McpRouterState context;
};

Tool& tool() {
    static Tool t = [] {
        qv::connections::Connection pod;
        pod.id = "bench-pod";
        pod.nickname = "Bench pod";
        pod.base_url = "https://pod.example.com";
        pod.username = "bench.user";
        pod.kind = "fusion";
        pod.mcp_bip = true;
        Tool made{std::make_shared<AnsweringBackend>(pod), {}};
        made.context.backend = made.backend;
        made.context.shared = std::make_shared<qv::mcp::McpShared>();
        qv::mcp::set_connection_status(*made.context.shared, pod.id, "connected");
        return made;
    }();
    return t;
}

// One call, with the answer body already handed to the backend.
void run_tool() {
    boost::asio::io_context io;
    auto done = boost::asio::co_spawn(
        io,
        qv::mcp::dispatch_tool_call(
            tool().context, "bip_run_report",
            boost::json::parse(R"({"connection":"Bench pod","report":"/Custom/Aging.xdo","output_format":"csv"})")),
        boost::asio::use_future);
    io.run();
    const auto outcome = done.get();
    if (!outcome || outcome->at("size").as_uint64() != kOutputBytes ||
        outcome->at("text").as_string().size() != 204800 || !outcome->at("truncated").as_bool())
        std::abort();
}

void plain_decode() {
    auto decoded = qv::codec::base64_decode(encoded());
    if (!decoded || decoded->size() != kOutputBytes) std::abort();
}

}  // namespace

int main() {
    qv::bench::steady_heap();
    pugi::set_memory_management_functions(qv::bench::counted_alloc, qv::bench::counted_free);
    answer();  // built before any measurement
    const double output = static_cast<double>(kOutputBytes);

    const double paired = qv::bench::paired_ratio(
        11, [] { return answer(); },
        [](std::string body) {
            tool().backend->next = std::move(body);
            run_tool();
        },
        plain_decode);
    const double ours = static_cast<double>(qv::bench::peak_growth([] {
        tool().backend->next = answer();  // the body the HTTP client would hand over
        run_tool();
    }));
    const double base = static_cast<double>(qv::bench::peak_growth(plain_decode));
    std::printf("output: %.0f MB of CSV, answer %.1f MB\n", output / (1 << 20),
                static_cast<double>(answer().size()) / (1 << 20));
    std::printf(
        "bip_run_report takes %.2fx the time of a plain base64 decode (median of 11 paired rounds; "
        "target <= 2x) %s\n",
        paired, paired <= 2.0 ? "met" : "NOT MET");
    std::printf("bip_run_report peak heap %.2fx the output, answer body included (target <= 3x) %s\n", ours / output,
                ours / output <= 3.0 ? "met" : "NOT MET");
    std::printf("plain base64 decode peak heap %.2fx the output (for comparison)\n", base / output);
    return 0;
}
