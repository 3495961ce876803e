// The Autonomous Database SQL tool's overhead: `atp_run_sql` of 5,000 rows × 20 columns through POST
// /api/atp_run_sql on a running MCP server whose backend sends through the ORDS client to the stand-in of
// tests/fakes (the call made on a task worker, as the program makes it), against `ords_run` of the same
// statement alone (the call and the answer read), in one run.
// Rounds alternate which side goes first; the ratio is of the medians of each side's wall time per round
// (time: tool over ords_run, target <= 1.5; exits with 1 when missed). QV_BENCH_ATP_ROUNDS overrides the
// 15 rounds.
#include <curl/curl.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/async/runtime.hpp"
#include "fakes/fake_oracle.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/state.hpp"
#include "query/ords_run.hpp"
#include "query/sql_text.hpp"
#include "support/goals.hpp"
#include "support/idle_mcp_backend.hpp"
#include "support/mcp_server.hpp"
#include "support/task_workers.hpp"
#include "support/wrk.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace cn = qv::connections;

constexpr int kRows = 5000;
constexpr int kDefaultRounds = 15;
constexpr std::string_view kQuery = "select * from wide order by id";

using qv::bench::median;

cn::Connection connection(const qv::fakes::FakeOracle& fake) {
    cn::Connection c;
    c.id = "atp-bench";
    c.nickname = "ATP";
    c.base_url = fake.base_url();
    c.username = fake.options().username;
    c.password = fake.options().password;
    c.atp_schema = fake.options().schema;
    c.kind = "atp";
    c.mcp_atp = true;
    return c;
}

// 20 columns of the kinds a ledger table holds: integers, decimals, texts with quotes and non-ASCII
// characters, dates as text, and a null now and then.
void seed(qv::fakes::FakeOracle& fake) {
    fake.exec(
        "CREATE TABLE wide (id INTEGER, amount NUMBER(12,2), vendor_name VARCHAR2(240), currency_code "
        "VARCHAR2(3), invoice_date VARCHAR2(10), status VARCHAR2(30), description VARCHAR2(240), line_number "
        "INTEGER, org_id INTEGER, created_by VARCHAR2(64), creation_date VARCHAR2(10), terms_name VARCHAR2(30), "
        "payment_method VARCHAR2(30), gl_date VARCHAR2(10), batch_id INTEGER, source VARCHAR2(30), "
        "approval_status VARCHAR2(30), tax_amount NUMBER(12,2), exchange_rate NUMBER, attribute1 VARCHAR2(150));"
        "INSERT INTO wide WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "SELECT i, i * 12.25, 'Supplier \"' || (i % 97) || '\" Ltd', 'EUR', '2026-0' || (1 + i % 9) || '-1' || "
        "(i % 10), CASE i % 3 WHEN 0 THEN 'VALIDATED' WHEN 1 THEN 'NEEDS REVALIDATION' ELSE 'CANCELLED' END, "
        "'Line item ' || i || ' — freight and handling', 1 + i % 40, 204, 'ANA.PETREL', '2026-11-0' || (1 + i % "
        "9), 'Net 30', 'EFT', '2026-11-1' || (i % 10), 9000 + i / 100, 'Manual Invoice Entry', CASE WHEN i % 7 = "
        "0 THEN 'REQUIRED' ELSE 'APPROVED' END, i * 1.5, 1.0857, CASE WHEN i % 13 = 0 THEN NULL ELSE 'Attr ' || "
        "i END FROM n;");
}

// The program's road to the database: the stored connection and the ORDS client, called on a task
// worker as the application's backend calls it.
class OrdsBackend final : public qv::bench::IdleMcpBackend {
public:
    explicit OrdsBackend(cn::Connection connection) : connection_(std::move(connection)) {}
    qv::Result<cn::ConnectionList> load_connections() override { return cn::shared_list({connection_}); }
    qv::mcp::Task<qv::query::OrdsAnswer> ords_sql_request(cn::Connection connection, std::string sql) override {
        return workers_.blocking<qv::query::OrdsAnswer>([connection = std::move(connection), sql = std::move(sql)] {
            return qv::query::ords_run(connection, sql, {});
        });
    }

private:
    cn::Connection connection_;
    qv::bench::TaskWorkers workers_;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The tool's answer over REST; the row count read where it stands, the rows not parsed.
std::size_t tool_read(std::uint16_t port, const std::string& token, std::string& body) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/atp_run_sql";
    const std::string auth = "Authorization: Bearer " + token;
    const std::string call = R"({"connection":"ATP","sql":")" + std::string(kQuery) + R"(","max_rows":5000})";
    body.clear();
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK) std::abort();
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    const auto at = body.find("\"row_count\":");
    if (at == std::string::npos) {
        std::fprintf(stderr, "the tool answered %s\n", body.substr(0, 300).c_str());
        std::abort();
    }
    return static_cast<std::size_t>(std::strtoull(body.c_str() + at + 12, nullptr, 10));
}

std::size_t ords_read(const cn::Connection& conn, const std::string& statement) {
    const auto answer = qv::query::ords_run(conn, statement, {});
    if (!answer || answer->error) std::abort();
    return answer->items.size();
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const char* rounds_text = std::getenv("QV_BENCH_ATP_ROUNDS");
    const int rounds = rounds_text ? std::max(1, std::atoi(rounds_text)) : kDefaultRounds;

    qv::fakes::FakeOracle fake;
    seed(fake);
    const auto conn = connection(fake);
    // The statement the tool sends: the query paged with its look-ahead row.
    const std::string statement = qv::query::paged_sql(kQuery, 0, kRows + 1);

    const std::string token = "qvt_bench";
    auto state = std::make_shared<qv::mcp::McpState>();
    qv::mcp::set_connection_status(*state->shared, conn.id, "connected");
    const auto started = qv::bench::start_mcp_server(state, std::make_shared<OrdsBackend>(conn), token);
    if (!started) {
        std::fprintf(stderr, "the MCP server did not start: %s\n", started.error().c_str());
        return 1;
    }
    const std::uint16_t port = *started;
    std::string answer;
    if (ords_read(conn, statement) != kRows || tool_read(port, token, answer) != kRows) {
        std::fprintf(stderr, "the two roads did not read 5,000 rows\n");
        return 1;
    }
    const std::size_t answer_bytes = answer.size();

    std::vector<double> tool_wall, ords_wall;
    for (int round = 0; round < rounds; ++round) {
        const auto run = [&](bool tool) {
            const auto w0 = Clock::now();
            const std::size_t n = tool ? tool_read(port, token, answer) : ords_read(conn, statement);
            const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
            if (n != kRows) std::abort();
            (tool ? tool_wall : ords_wall).push_back(wall);
        };
        run(round % 2 == 0);
        run(round % 2 != 0);
    }
    std::printf("5,000 rows x 20 columns, %d rounds (median per round; load average %s)\n", rounds,
                qv::bench::load_average().c_str());
    std::printf("  POST /api/atp_run_sql (%zu bytes): %8.1f ms wall\n", answer_bytes, median(tool_wall) * 1e3);
    std::printf("  ords_run of the same statement:     %8.1f ms wall\n", median(ords_wall) * 1e3);
    const double ratio = median(tool_wall) / median(ords_wall);
    std::printf("time ratio (tool / ords_run): %.2f   (target <= 1.50) %s\n", ratio, qv::bench::goal(ratio <= 1.5));
    qv::mcp::stop_mcp_server(*state);
    curl_global_cleanup();
    return qv::bench::goals_status();
}
