// A tool call through the gate under load: POST /api/describe_table on the program's own backend, with 50
// stored connections whose secrets are in the keyring and the table's columns already in the catalog,
// against a refused unknown_tool call on the same route, in one run (wrk on loopback). The gate reads
// the connection store on every call; the rate ratio shows whether that read stays cheap (target: at
// least 0.5). Run it inside a private keyring: tests/connections/with_keyring.sh <this program>.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.hpp"
#include "app/mcp_backend.hpp"
#include "app/shared_states.hpp"
#include "app/task_runner.hpp"
#include "connections/operations.hpp"
#include "connections/secrets.hpp"
#include "core/async/runtime.hpp"
#include "mcp/lifecycle.hpp"
#include "metadata/catalog_store.hpp"
#include "platform/secret_store.hpp"
#include "support/goals.hpp"
#include "support/mcp_server.hpp"
#include "support/wrk.hpp"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// The number is also written out elsewhere: "conn 50" in the request body, and "pod50.example.com"
// and "user50" in the catalog's source. Changing it means changing those too, or the tool call no
// longer names the last connection stored.
constexpr int kConnections = 50;
// The server is started with this token, and both the check calls and the wrk script send it. It
// is pasted between double quotes in Lua, so it must hold no double quote or backslash.
constexpr const char* kToken = "qvt_bench_tool_calls";

// Both names differ in case from what main stores ("Conn 50", "AP_INVOICES_ALL"), so the 200
// expected before the load also depends on lookups that ignore case. The text is pasted between
// single quotes in Lua and must hold no single quote.
constexpr const char* kDescribeBody = R"({"connection":"conn 50","table":"ap_invoices_all"})";

// The status of one POST to the server.
unsigned post(std::uint16_t port, const std::string& path, const std::string& body) {
    namespace http = boost::beast::http;
    // The calls below are synchronous, so the context is never run. They are the overloads without
    // an error code: a failed connect, write or read throws instead of giving a status.
    asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port));
    http::request<http::string_body> request{http::verb::post, path, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    request.set(http::field::authorization, std::string("Bearer ") + kToken);
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response.result_int();
}

// Returns 1 so that main can report and leave in one statement.
int failed(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

}  // namespace

int main() {
    // Checked before a secret store is chosen or a folder made, so a run outside the wrapper
    // stores nothing.
    if (!std::getenv("QV_TEST_SECRET_SERVICE")) return failed("run inside tests/connections/with_keyring.sh");
    qv::connections::use_secret_store(qv::platform::make_secret_service_store());
    const fs::path root = fs::path(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "/tmp") / "qv-bench";
    fs::create_directories(root);
    const auto dir = qv::store::DataDir::at(root);

    qv::connections::Connection target;
    for (int i = 1; i <= kConnections; ++i) {
        qv::connections::ConnectionInput input;
        input.nickname = "Conn " + std::to_string(i);
        input.base_url = "https://pod" + std::to_string(i) + ".example.com";
        input.username = "user" + std::to_string(i);
        // The check of connections.json searches for this "secret-" prefix. Changed here alone,
        // that check would pass whatever the file held.
        input.password = "secret-" + std::to_string(i);
        input.mcp_data = true;
        auto added = qv::connections::add_connection(dir, input);
        if (!added) return failed("add_connection: " + added.error());
        target = *added;  // the last one: the gate walks past all the others
    }
    std::ifstream stored(root / "connections.json");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string file((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    if (file.find("secret-") != std::string::npos) return failed("the secrets are in the file, not in the keyring");

    qv::app::App app{dir, std::make_shared<qv::app::SharedStates>(qv::app::make_shared_states()),
                     [](std::string_view, std::string) -> qv::Status { return {}; },
                     std::make_shared<qv::app::TaskRunner>()};
    qv::metadata::Catalog catalog;
    // The id and nickname come from the stored connection, while the host and user are literals
    // that repeat what the loop gave number 50.
    catalog.source =
        qv::metadata::MetadataSource{target.id, target.nickname, "pod50.example.com", "user50", 1700000000};
    catalog.tables = {{"AP_INVOICES_ALL", "AP", "Invoices"}};
    // The key must be the table's name as listed in catalog.tables; operator[] creates the entry
    // that the loop fills with 14 columns.
    auto& columns = catalog.columns.tables["AP_INVOICES_ALL"];
    for (int c = 1; c <= 14; ++c)
        columns.push_back({"COLUMN_" + std::to_string(c), "VARCHAR2(50)", "column " + std::to_string(c), c});
    const auto key = qv::metadata::catalog_key(target);
    if (!key) return failed("no catalog key");
    // This is the cache inside the app's own states, and the backend is made from that same app,
    // so the catalog is in place before the first call.
    auto& cache = app.states->get<qv::metadata::MetadataCache>();
    if (auto kept = qv::metadata::store_catalog(dir, cache, *key, catalog); !kept) return failed(kept.error());

    auto state = std::make_shared<qv::mcp::McpState>();
    // Set before the server starts, so no call can arrive while the connection has no status.
    qv::mcp::set_connection_status(*state->shared, target.id, "connected");
    const auto started = qv::bench::start_mcp_server(state, qv::app::make_app_backend(app), kToken);
    if (!started) return failed("the MCP server did not start: " + started.error());
    const std::uint16_t port = *started;

    const fs::path script = root / "calls.lua";
    // One script serves both URLs, so init picks the body by path. wrk calls init before it builds
    // the request, which is why the body is set there. The temporary stream closes at the end of
    // this statement, so the file is complete when wrk reads it.
    std::ofstream(script) << "wrk.method = \"POST\"\n"
                          << "wrk.headers[\"Authorization\"] = \"Bearer " << kToken << "\"\n"
                          << "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
                          << "function init(args)\n"
                          << "  if wrk.path == \"/api/describe_table\" then\n"
                          << "    wrk.body = '" << kDescribeBody << "'\n"
                          << "  else\n"
                          << "    wrk.body = '{}'\n"
                          << "  end\n"
                          << "end\n";
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // One answer of each, checked before the load.
    if (post(port, "/api/describe_table", kDescribeBody) != 200 || post(port, "/api/no_such_tool", "{}") != 404)
        return failed("the calls were not answered as expected");

    // wrk shares the connections among its threads, 16 each here. The printed heading repeats 2,
    // 32 and 3 as text and must be changed along with them.
    const qv::bench::WrkLoad load{.threads = 2, .connections = 32, .seconds = 3, .script = script.string()};
    constexpr int kRounds = 5;
    const auto runs = qv::bench::run_wrk_rounds({{base + "/api/describe_table", ""}, {base + "/api/no_such_tool", ""}},
                                                load, kRounds);
    if (!runs) return failed("wrk failed (scripts/deps installs it)");
    // Results are taken by position, in the order the two URLs were passed.
    const auto& described = (*runs)[0];
    const auto& refused = (*runs)[1];
    std::printf(
        "POST /api/{tool}, %d connections in the keyring: wrk -t2 -c32, %d rounds of 3 s in turn, medians "
        "(load average %s)\n",
        kConnections, kRounds, qv::bench::load_average().c_str());
    std::printf("%-30s %12.0f requests/s   p99 %8.3f ms\n", "describe_table (cached)", described.requests_per_second,
                described.p99_ms);
    std::printf("%-30s %12.0f requests/s   p99 %8.3f ms\n", "unknown_tool refusal", refused.requests_per_second,
                refused.p99_ms);
    // Higher is better: 30,000 described against 50,000 refused gives 0.60 and meets the target,
    // while 20,000 gives 0.40 and misses it.
    const double ratio = described.requests_per_second / refused.requests_per_second;
    std::printf("rate ratio (describe_table / refusal): %.2f   (target >= 0.50) %s\n", ratio,
                qv::bench::goal(ratio >= 0.5));
    // Stopped while app and state, which the server was started with, are still alive.
    qv::mcp::stop_mcp_server(*state);
    return qv::bench::goals_status();
}
