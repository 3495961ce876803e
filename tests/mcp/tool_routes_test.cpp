// A tool call over both routes with the real dispatcher: POST /api/{tool} answers with the refusal's
// status and its object, tools/call with an `isError` result carrying the same object twice.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "mcp/tools/registry.hpp"
#include "server_fixture.hpp"

namespace qv::test {
namespace {

class ToolRoutes : public McpServerTest {
protected:
    void SetUp() override {
        connections::Connection dev;
        dev.id = "dev";
        dev.nickname = "Dev";
        dev.mcp_data = true;
        backend_->connections.push_back(dev);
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

}  // namespace
}  // namespace qv::test
