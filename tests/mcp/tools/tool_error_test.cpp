// Tool errors: their JSON form and the status each code gets on the REST route.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {
namespace {

// Checks how a tool error is turned into JSON and into an HTTP status. Errors are built by hand
// and passed straight to the conversion functions, so no server or route is involved. The JSON is
// compared as text with sorted keys, which makes the result independent of insertion order.
TEST(ToolError, JsonFormLeavesAnAbsentHintOutAndWithHintReplacesOne) {
    const ToolError plain = invalid_arguments_error("`sql` is required");
    EXPECT_EQ(json::sorted_json(tool_error_object(plain)),
              R"({"error":"invalid_arguments","message":"`sql` is required"})");
    // Nesting the calls shows that the outer hint wins and that hints are not joined; the code and
    // message stay as they were.
    const ToolError hinted = with_hint(with_hint(plain, "first"), "second");
    EXPECT_EQ(json::sorted_json(tool_error_object(hinted)),
              R"({"error":"invalid_arguments","hint":"second","message":"`sql` is required"})");
}

TEST(ToolError, StatusDependsOnTheWholeCodeAlone) {
    // Codes without a status of their own fall back to 400. Matching is exact, not by prefix or
    // case: `unknown_tool` gives 404, but `unknown_task`, `UNKNOWN_TOOL` and the empty code give
    // 400, as does `internal ` with its trailing blank.
    const std::vector<std::pair<std::string, unsigned>> cases = {
        {"io_error", 500},         {"internal", 500},          {"bip_failed", 502},        {"rest_failed", 502},
        {"query_failed", 502},     {"bad_response", 502},      {"no_metadata", 409},       {"not_confirmed", 409},
        {"unknown_tool", 404},     {"unknown_table", 404},     {"unknown_cursor", 404},    {"unknown_connection", 404},
        {"path_not_allowed", 403}, {"write_not_enabled", 403}, {"invalid_arguments", 400}, {"unknown_argument", 400},
        {"role_not_enabled", 400}, {"store_error", 400},       {"name_taken", 400},        {"not_read_only", 400},
        {"oic_failed", 400},       {"atp_failed", 400},        {"sql_error", 400},         {"write_failed", 400},
        {"export_failed", 400},    {"export_timeout", 400},    {"unknown_task", 400},      {"not_exportable", 400},
        {"unknown_object", 400},   {"no_source", 400},         {"ambiguous_object", 400},  {"ambiguous_version", 400},
        {"no_such_code", 400},     {"UNKNOWN_TOOL", 400},      {"internal ", 400},         {"", 400},
    };
    for (const auto& [code, status] : cases)
        EXPECT_EQ(tool_http_status(ToolError{code, "m", std::nullopt}), status) << code;
}

}  // namespace
}  // namespace qv::mcp
