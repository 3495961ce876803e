// The run_sql answer of one page of 5,000 rows × 20 columns, written from the page as the MCP tool result
// carries it (the answer as the text content and as structuredContent, keys sorted, in the JSON-RPC
// envelope), against Boost.JSON's serialize of the same answer once. Prints the time ratio.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <utility>

#include "mcp/rpc_envelope.hpp"
#include "mcp/rpc_methods.hpp"
#include "mcp/tools/data/sql_page.hpp"
#include "support/goals.hpp"
#include "support/ratio_reporter.hpp"

namespace {

constexpr std::size_t kRows = 5000;
constexpr std::size_t kColumns = 20;

// Names in no sorted order, as a query gives them; texts of several kinds, a quote now and then, nulls.
const qv::query::QueryResult& page() {
    static const qv::query::QueryResult result = [] {
        static constexpr const char* kNames[kColumns] = {
            "INVOICE_ID",    "VENDOR_NAME",     "AMOUNT",         "CURRENCY_CODE", "INVOICE_DATE",
            "STATUS",        "DESCRIPTION",     "LINE_NUMBER",    "ORG_ID",        "CREATED_BY",
            "CREATION_DATE", "TERMS_NAME",      "PAYMENT_METHOD", "GL_DATE",       "BATCH_ID",
            "SOURCE",        "APPROVAL_STATUS", "TAX_AMOUNT",     "EXCHANGE_RATE", "ATTRIBUTE1"};
        qv::query::QueryResult r;
        for (const char* name : kNames)
            r.column_meta.push_back({name, "text", "VARCHAR2(240)", {}, {}, {}});
        r.columns = qv::query::column_names(r.column_meta);
        for (std::size_t row = 0; row < kRows; ++row) {
            r.rows.add_row();
            for (std::uint32_t c = 0; c < kColumns; ++c) {
                if ((row + c) % 13 == 0) {
                    r.rows.add_cell(c, std::nullopt);
                    continue;
                }
                std::string text;
                switch (c % 4) {
                    case 0:
                        text = std::to_string(100000 + row * 7 + c);
                        break;
                    case 1:
                        text = "Supplier \"" + std::to_string(row % 97) + "\" Ltd";
                        break;
                    case 2:
                        text = "2026-0" + std::to_string(1 + c % 9) + "-1" + std::to_string(row % 10);
                        break;
                    default:
                        text = "Line item " + std::to_string(row) + " — freight and handling";
                        break;
                }
                r.rows.add_cell(c, text);
            }
        }
        r.row_count = kRows;
        r.max_rows = kRows + 1;
        r.duration_ms = 1234;
        return r;
    }();
    return result;
}

qv::connections::Connection connection() {
    qv::connections::Connection c;
    c.id = "0f8e2a7c-4d1b-4c5e-9a3f-5a1b2c3d4e5f";
    c.nickname = "Fusion DEV";
    return c;
}

const std::string kCursor = "cur_0123456789abcdef0123456789abcdef";

// Boost.JSON writing the same answer, built as a tree, once: the baseline.
void BoostSerialize(benchmark::State& state) {
    const boost::json::value answer =
        boost::json::parse(qv::mcp::sql_page_text(connection(), page(), true, 0, kCursor));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = boost::json::serialize(answer);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The answer from the page to the body of the JSON-RPC response, as the server sends it: run_sql's answer
// written straight from the page, the tools/call result (the text content and structuredContent) and the
// envelope.
void ToolResult(benchmark::State& state) {
    const auto conn = connection();
    std::size_t bytes = 0;
    for (auto _ : state) {
        qv::mcp::ToolOutcome outcome =
            qv::mcp::ToolAnswer::written(qv::mcp::sql_page_text(conn, page(), true, 0, kCursor));
        auto body = qv::mcp::write_rpc_result(1, qv::mcp::tool_call_result(std::move(outcome)));
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BoostSerialize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ToolResult)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.has("ToolResult") && reporter.has("BoostSerialize")) {
        const double r = reporter.time_ratio("ToolResult", "BoostSerialize");
        std::printf("ToolResult vs BoostSerialize time ratio %.2fx (target <= 3.0x) %s\n", r,
                    qv::bench::goal(r <= 3.0));
    }
    benchmark::Shutdown();
    return qv::bench::goals_status();
}
