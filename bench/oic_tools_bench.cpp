// The Integration Cloud list tool's overhead: `oic_list_integrations` with limit 2000 (20 pages of 100)
// through POST /api/oic_list_integrations on a running MCP server whose backend sends through the
// Integration Cloud client to the stand-in of tests/fakes (each call made on a task worker, as the program
// makes it), against the client's own read of the same 20 pages (the call, a Boost.JSON parse, the
// integration rows), in one run. Rounds alternate which side goes
// first; the ratio is of the medians of each side's wall time per round (throughput: client over tool,
// target >= 0.9; exits with 1 when missed). QV_BENCH_OIC_ROUNDS overrides the 40 rounds.
#include <curl/curl.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/async/runtime.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/oic_service.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/state.hpp"
#include "oic/client.hpp"
#include "support/goals.hpp"
#include "support/mcp_server.hpp"
#include "support/oic_pages.hpp"
#include "support/task_workers.hpp"
#include "support/wrk.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace cn = qv::connections;

constexpr int kPages = 20;
constexpr int kRows = kPages * 100;
constexpr int kDefaultRounds = 40;

using qv::bench::median;

cn::Connection connection(const std::string& base_url) {
    cn::Connection c;
    c.id = "oic-bench";
    c.nickname = "OIC";
    c.base_url = base_url;
    c.username = "ADMIN";
    c.password = "Welcome1";
    c.kind = "oic";
    c.mcp_oic = true;
    return c;
}

// The program's road to the instance: the stored connection and the client, called on a task worker as
// the application's backend calls it; nothing else is called.
class ClientBackend final : public qv::mcp::McpBackend {
public:
    explicit ClientBackend(cn::Connection connection) : connection_(std::move(connection)) {}
    qv::Result<cn::ConnectionList> load_connections() override { return cn::shared_list({connection_}); }
    qv::Result<cn::Connection> insert_connection(cn::ConnectionInput, cn::ListCheck) override {
        return qv::fail("unused");
    }
    qv::Result<cn::Connection> update_connection_record(std::string, cn::ConnectionInput, cn::ListCheck) override {
        return qv::fail("unused");
    }
    qv::Status delete_connection_record(std::string) override { return qv::fail("unused"); }
    qv::mcp::Task<qv::query::QueryResult> run_report_sql(cn::Connection, std::string,
                                                         std::vector<qv::query::QueryParam>, std::int64_t, std::int64_t,
                                                         std::uint32_t) override {
        co_return qv::fail("unused");
    }
    qv::Result<std::optional<qv::metadata::MetadataStatus>> catalog_info(const cn::Connection&) override {
        return qv::fail("unused");
    }
    qv::Result<std::vector<qv::metadata::TableMeta>> search_catalog_tables(const cn::Connection&, std::string,
                                                                           std::uint64_t) override {
        return qv::fail("unused");
    }
    qv::mcp::Task<std::vector<qv::metadata::ColumnInfo>> table_columns(cn::Connection, std::string) override {
        co_return qv::fail("unused");
    }
    qv::mcp::Task<std::string> catalog_soap_call(cn::Connection, std::string, std::string) override {
        co_return qv::fail("unused");
    }
    qv::mcp::Task<std::string> oic_request(cn::Connection connection, qv::mcp::OicRequest request) override {
        return workers_.blocking<std::string>(
            [connection = std::move(connection), request = std::move(request)]() mutable {
                return qv::oic::send_oic_request(connection, std::move(request));
            });
    }
    qv::mcp::Task<qv::query::FusionRestResponse> fusion_rest_request(cn::Connection,
                                                                     qv::query::FusionRestRequest) override {
        co_return qv::fail("unused");
    }
    qv::mcp::Task<qv::query::OrdsAnswer> ords_sql_request(cn::Connection, std::string) override {
        co_return qv::fail("unused");
    }
    void emit_mcp_activity(boost::json::value) override {}
    std::optional<std::filesystem::path> data_directory() override { return std::nullopt; }

private:
    cn::Connection connection_;
    qv::bench::TaskWorkers workers_;
};

std::size_t client_read(const cn::Connection& conn) {
    return qv::bench::read_integration_pages(conn, kPages, qv::oic::oic_page_query_total);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::size_t tool_read(std::uint16_t port, const std::string& token) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/oic_list_integrations";
    const std::string auth = "Authorization: Bearer " + token;
    // The assistant's client is a process of its own, with its own heap: its receive buffer is kept from call
    // to call, so that its growing and trimming in this process's main heap is not counted as the tool's.
    static std::string body = [] {
        std::string kept;
        kept.reserve(8 << 20);
        return kept;
    }();
    body.clear();
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, R"({"connection":"OIC","limit":2000})");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK) std::abort();
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    // The answer's members come in byte order: "count" is read where it stands, the rows are not parsed.
    const auto at = body.find("\"count\":");
    if (at == std::string::npos) {
        std::fprintf(stderr, "the tool answered %s\n", body.substr(0, 300).c_str());
        std::abort();
    }
    return static_cast<std::size_t>(std::strtoull(body.c_str() + at + 8, nullptr, 10));
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const char* rounds_text = std::getenv("QV_BENCH_OIC_ROUNDS");
    const int rounds = rounds_text ? std::max(1, std::atoi(rounds_text)) : kDefaultRounds;

    qv::fakes::FakeOracle fake;
    fake.oic_service().set_integration_count(3000);
    const auto conn = connection(fake.base_url());

    const std::string token = "qvt_bench";
    auto state = std::make_shared<qv::mcp::McpState>();
    qv::mcp::set_connection_status(*state->shared, conn.id, "connected");
    const auto started = qv::bench::start_mcp_server(state, std::make_shared<ClientBackend>(conn), token);
    if (!started) {
        std::fprintf(stderr, "the MCP server did not start: %s\n", started.error().c_str());
        return 1;
    }
    const std::uint16_t port = *started;
    if (client_read(conn) != kRows || tool_read(port, token) != kRows) {
        std::fprintf(stderr, "the two roads did not list 2,000 integrations\n");
        return 1;
    }

    std::vector<double> tool_wall, client_wall;
    for (int round = 0; round < rounds; ++round) {
        const auto run = [&](bool tool) {
            const auto w0 = Clock::now();
            const std::size_t n = tool ? tool_read(port, token) : client_read(conn);
            const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
            if (n != kRows) std::abort();
            (tool ? tool_wall : client_wall).push_back(wall);
        };
        run(round % 2 == 0);
        run(round % 2 != 0);
    }
    std::printf("20 pages of 100 integrations, %d rounds (median per round; load average %s)\n", rounds,
                qv::bench::load_average().c_str());
    std::printf("  POST /api/oic_list_integrations: %8.1f ms wall\n", median(tool_wall) * 1e3);
    std::printf("  client read, parse, rows:        %8.1f ms wall\n", median(client_wall) * 1e3);
    const double ratio = median(client_wall) / median(tool_wall);
    std::printf("throughput ratio (tool / client): %.2f   (target >= 0.90) %s\n", ratio, qv::bench::goal(ratio >= 0.9));
    qv::mcp::stop_mcp_server(*state);
    curl_global_cleanup();
    return qv::bench::goals_status();
}
