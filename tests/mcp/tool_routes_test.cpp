// A tool call over both routes with the real dispatcher: POST /api/{tool} answers with the refusal's
// status and its object, tools/call with an `isError` result carrying the same object twice.
#include <gtest/gtest.h>

#include <thread>

#include "core/json/json.hpp"
#include "mcp/tools/activity.hpp"
#include "mcp/tools/registry.hpp"
#include "query/records.hpp"
#include "server_fixture.hpp"

namespace qv::test {
namespace {

class ToolRoutes : public McpServerTest {
protected:
    void SetUp() override {
        add_data_connection();
        ASSERT_TRUE(start(port_));
    }

    RawAnswer rest(std::string_view tool, std::optional<std::string_view> body) {
        return ask("POST", "/api/" + std::string(tool), {{"Content-Type", "application/json"}}, body);
    }
};

TEST_F(ToolRoutes, RestAnswersWithTheStatusOfTheRefusal) {
    struct Case {
        std::string tool;
        std::optional<std::string> body;
        int status;
        std::string answer;
    };
    std::string names;
    for (const auto& tool : mcp::tool_registry())
        names += (names.empty() ? "" : ", ") + std::string(tool.name);
    const std::vector<Case> cases = {
        {"no_such_tool", "{}", 404,
         R"({"error":"unknown_tool","hint":"available: )" + names + R"(","message":"no tool named \"no_such_tool\""})"},
        {"no_such_tool", "[1]", 400, R"({"error":"invalid_arguments","message":"arguments must be a JSON object"})"},
        {"describe_table", std::nullopt, 400, R"({"error":"invalid_arguments","message":"`connection` is required"})"},
        {"describe_table", "", 400, R"({"error":"invalid_arguments","message":"`connection` is required"})"},
        {"describe_table", R"({"connection":"dev","table":"T"})", 409, ""},
        {"describe_table", R"({"connection":"Dev",)", 400,
         R"({"error":"invalid_arguments","hint":"send the tool's arguments as a JSON object","message":"body is not JSON: EOF while parsing a value at line 1 column 20"})"},
        {"describe_table", "{\"connection\":\"D\xff\"}", 400,
         R"({"error":"invalid_arguments","hint":"send the tool's arguments as a JSON object","message":"body is not JSON: invalid UTF-8 at line 1 column 17"})"},
        {"Describe_table", "{}", 404, ""},
        {"describe%5Ftable", R"({"connection":"Dev","x":1})", 400,
         R"({"error":"unknown_argument","hint":"accepted: connection, table","message":"describe_table does not take `x`"})"},
    };
    for (const auto& c : cases) {
        const RawAnswer answer = rest(c.tool, c.body);
        EXPECT_EQ(answer.status, c.status) << c.tool << " " << c.body.value_or("(none)");
        EXPECT_EQ(answer.header("Content-Type"), "application/json");
        if (!c.answer.empty()) {
            EXPECT_EQ(answer.body, c.answer) << c.tool << " " << c.body.value_or("(none)");
        }
    }
}

TEST_F(ToolRoutes, RestAnswerOnceTheConnectionIsConfirmed) {
    mcp::set_connection_status(*state_->shared, "dev", "connected");
    backend_->catalog = std::optional<metadata::MetadataStatus>(
        metadata::MetadataStatus{metadata::MetadataSource{"dev", "Dev", "h", "u", 1}, 1, std::nullopt});
    backend_->column_answers.push_back(std::vector<metadata::ColumnInfo>{{"ID", "NUMBER", "", 1}});
    const RawAnswer answer = rest("describe_table", R"({"connection":"dev","table":"t"})");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(
        answer.body,
        R"({"catalog":{"connection":"Dev","host":"h","instance":null,"loaded_at":1,"table_count":1},"columns":[{"description":"","name":"ID","position":1,"type":"NUMBER"}],"table":"T"})");
}

TEST_F(ToolRoutes, JsonRpcCarriesTheSameRefusalAsAnErrorResult) {
    const RawAnswer answer = ask(
        "POST", "/mcp", {{"Content-Type", "application/json"}},
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"describe_table","arguments":{"connection":"Dev","table":"T"}}})");
    ASSERT_EQ(answer.status, 200);
    const auto body = json::parse_value_text(answer.body);
    ASSERT_TRUE(body) << answer.body;
    const auto& result = body->at("result").as_object();
    const std::string refusal =
        R"({"error":"not_confirmed","hint":"the user must confirm it in the Quorvane window (click it, or log in for SSO); it cannot be confirmed from here","message":"connection Dev has status unknown; only `connected` connections accept calls"})";
    EXPECT_EQ(result.at("isError"), true);
    EXPECT_EQ(json::sorted_json(result.at("structuredContent")), refusal);
    EXPECT_EQ(result.at("content").at(0).at("text").as_string(), refusal);
    EXPECT_EQ(result.at("content").at(0).at("type"), "text");
}

// run_sql and fetch_rows themselves: a call whose client goes away while the pod works leaves its started
// event alone (no "failed" for the cancelled wait), and the cursor stays where it was.
TEST_F(ToolRoutes, AnAbandonedRunSqlOrFetchRowsReportsOnlyThatItStarted) {
    mcp::set_connection_status(*state_->shared, "dev", "connected");
    const auto rows = [](int count) {
        query::QueryResult page;
        page.column_meta = {query::unknown_column_meta("N")};
        page.columns = query::column_names(page.column_meta);
        for (int n = 1; n <= count; ++n) {
            page.rows.add_row();
            page.rows.add_cell(0, std::to_string(n));
        }
        page.row_count = static_cast<std::uint64_t>(count);
        return page;
    };
    backend_->report_answers.push_back(rows(3));
    const RawAnswer first = rest("run_sql", R"({"connection":"Dev","sql":"select n from t","max_rows":2})");
    ASSERT_EQ(first.status, 200) << first.body;
    const auto opened = json::parse_value_text(first.body);
    ASSERT_TRUE(opened) << first.body;
    const std::string fetch = R"({"cursor":)" + json::sorted_json(opened->at("cursor")) + "}";

    const std::vector<std::pair<std::string, std::string>> calls = {
        {"run_sql", R"({"connection":"Dev","sql":"select n from t","max_rows":2})"}, {"fetch_rows", fetch}};
    std::size_t begun = 1;
    for (const auto& [tool, body] : calls) {
        SCOPED_TRACE(tool);
        const std::size_t events_before = backend_->activity().size();
        const std::size_t abandoned_before = backend_->abandoned();
        backend_->hold();
        {
            RawConnection client(port_);
            ASSERT_TRUE(client.connected());
            client.send(http_request(port_, "POST", "/api/" + tool,
                                     {{"Authorization", "Bearer " + kTestToken}, {"Content-Type", "application/json"}},
                                     body));
            ASSERT_TRUE(backend_->wait_for_calls(++begun));
        }  // the client closes its connection while the page is on its way
        ASSERT_TRUE(backend_->wait_for_abandoned(abandoned_before + 1));
        backend_->release();
        // The same call answered afterwards closes its own pair; the abandoned one never closes.
        backend_->report_answers.push_back(rows(1));
        const RawAnswer again = rest(tool, body);
        EXPECT_EQ(again.status, 200) << again.body;
        ++begun;
        const auto events = backend_->activity();
        ASSERT_EQ(events.size(), events_before + 3);
        EXPECT_EQ(events[events_before].at("phase"), "started");
        EXPECT_EQ(events[events_before].at("tool").as_string(), tool);
        EXPECT_EQ(events[events_before + 1].at("phase"), "started");
        EXPECT_EQ(events[events_before + 2].at("phase"), "finished");
        EXPECT_EQ(events[events_before + 2].at("id"), events[events_before + 1].at("id"));
        std::vector<std::string> pages;
        for (const auto& call : backend_->calls())
            if (call.starts_with("run_report_sql")) pages.push_back(call);
        ASSERT_GE(pages.size(), 2u);
        EXPECT_EQ(pages[pages.size() - 2], pages.back());  // asked again as before: nothing moved on
    }
}

// A tool that reports its remote call, as the SQL tools do.
class AbandonedCall : public McpServerTest {
protected:
    void SetUp() override {
        dispatch_ = [](const mcp::ToolContext& context, std::string name,
                       boost::json::value) -> boost::asio::awaitable<mcp::ToolOutcome> {
            mcp::ActivityCall activity(*context.backend, name, "Dev", "select 1 from dual");
            // The task is made before the co_await: g++ 12 destroys temporaries of a co_await expression twice.
            auto remote = mcp::await_remote(context.backend->run_report_sql({}, "select 1 from dual", {}, 0, 2, 2));
            auto page = co_await std::move(remote);
            if (!page) {
                activity.failed(page.error());
                co_return std::unexpected(mcp::ToolError{"query_failed", page.error(), std::nullopt});
            }
            activity.finished(page->row_count);
            co_return boost::json::value(boost::json::object{});
        };
        ASSERT_TRUE(start(port_));
    }
};

TEST_F(AbandonedCall, AClientThatGoesAwayAbandonsTheRemoteWorkAndNoClosingEventFollows) {
    backend_->hold();
    {
        RawConnection client(port_);
        ASSERT_TRUE(client.connected());
        client.send(
            http_request(port_, "POST", "/api/describe_table", {{"Authorization", "Bearer " + kTestToken}}, "{}"));
        ASSERT_TRUE(backend_->wait_for_calls(1));
    }  // the client closes its connection while the remote call waits
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backend_->abandoned() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(backend_->abandoned(), 1u);
    // The server goes on: the next call is answered (and reports both of its events).
    backend_->release();
    backend_->report_answers.push_back(query::QueryResult{});
    EXPECT_EQ(ask("POST", "/api/describe_table", {}, "{}").status, 200);
    const auto events = backend_->activity();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].at("phase"), "started");
    EXPECT_EQ(events[1].at("phase"), "started");
    EXPECT_EQ(events[2].at("phase"), "finished");
    EXPECT_EQ(events[2].at("id"), events[1].at("id"));
}

}  // namespace
}  // namespace qv::test
