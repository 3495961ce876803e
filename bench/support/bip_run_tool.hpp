// bip_run_report of a 100 MB CSV output through the tool dispatcher, the service's answer handed over by
// a backend that answers at once, as the HTTP client hands over its body.
#pragma once
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/codec/base64.hpp"
#include "mcp/router_state.hpp"
#include "mcp/state.hpp"
#include "mcp/tool_call.hpp"
#include "support/idle_mcp_backend.hpp"

namespace qv::bench {

constexpr std::size_t kCsvOutputBytes = std::size_t{100} << 20;
constexpr std::size_t kInlinedBytes = 204800;

inline const std::string& csv_output() {
    static const std::string text = [] {
        std::string s = "INVOICE_ID,INVOICE_NUM,AMOUNT,INVOICE_DATE,DESCRIPTION\n";
        s.reserve(kCsvOutputBytes + 128);
        for (std::size_t i = 0; s.size() < kCsvOutputBytes; ++i) {
            const std::string n = std::to_string(i);
            s += n + ",INV-" + n + "," + n + ".25,2026-11-" + std::to_string(10 + i % 19) + ",\"Invoice line " + n +
                 ", freight and handling\"\n";
        }
        s.resize(kCsvOutputBytes);
        return s;
    }();
    return text;
}

inline const std::string& csv_encoded() {
    static const std::string text = qv::codec::base64_encode(csv_output());
    return text;
}

inline const std::string& csv_answer() {
    static const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
        "xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Header/><env:Body><ns2:runReportResponse "
        "xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\"><ns2:runReportReturn><ns2:reportBytes>" +
        csv_encoded() +
        "</ns2:reportBytes><ns2:reportContentType>text/csv</ns2:reportContentType></ns2:runReportReturn>"
        "</ns2:runReportResponse></env:Body></env:Envelope>";
    return text;
}

// Answers every catalog call with the body it was handed last.
class AnsweringBackend final : public IdleMcpBackend {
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

struct BipRunTool {
    std::shared_ptr<AnsweringBackend> backend;
    qv::mcp::McpRouterState context;
};

inline BipRunTool& bip_run_tool() {
    static BipRunTool t = [] {
        qv::connections::Connection pod;
        pod.id = "bench-pod";
        pod.nickname = "Bench pod";
        pod.base_url = "https://pod.example.com";
        pod.username = "bench.user";
        pod.kind = "fusion";
        pod.mcp_bip = true;
        BipRunTool made{std::make_shared<AnsweringBackend>(pod), {}};
        made.context.backend = made.backend;
        made.context.shared = std::make_shared<qv::mcp::McpShared>();
        qv::mcp::set_connection_status(*made.context.shared, pod.id, "connected");
        return made;
    }();
    return t;
}

// One call of the tool on the answer `body`, on this thread's own io_context.
inline void run_bip_tool(std::string body) {
    bip_run_tool().backend->next = std::move(body);
    boost::asio::io_context io;
    auto done = boost::asio::co_spawn(
        io,
        qv::mcp::dispatch_tool_call(
            bip_run_tool().context, "bip_run_report",
            boost::json::parse(R"({"connection":"Bench pod","report":"/Custom/Aging.xdo","output_format":"csv"})")),
        boost::asio::use_future);
    io.run();
    const auto outcome = done.get();
    if (!outcome || outcome->at("size").as_uint64() != kCsvOutputBytes ||
        outcome->at("text").as_string().size() != kInlinedBytes || !outcome->at("truncated").as_bool())
        std::abort();
}

}  // namespace qv::bench
