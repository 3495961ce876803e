// The argument readers every tool family shares: one table of cases per reader, each case the JSON
// arguments and the value or the exact refusal.
#include "mcp/tools/arguments.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "mcp/tools/registry.hpp"

namespace qv::mcp {
namespace {

namespace js = boost::json;

js::object args(std::string_view json) {
    return js::parse(json).as_object();
}

// The refusal's message, or "ok <value>" with the value written by `show`.
template <class T, class Show>
std::string shown(const ToolResult<T>& result, Show show) {
    if (!result) {
        EXPECT_EQ(result.error().code, "invalid_arguments");
        EXPECT_FALSE(result.error().hint);
        return result.error().message;
    }
    return "ok " + show(*result);
}

std::string binds_shown(const std::vector<query::QueryParam>& binds) {
    std::string out;
    for (const auto& bind : binds) {
        EXPECT_EQ(bind.param_type, "STRING");
        EXPECT_FALSE(bind.format);
        out += "[" + bind.name + "=" + bind.value + "]";
    }
    return out;
}

TEST(ArgumentReaders, RequiredTextIsReturnedAsSent) {
    const auto text = [](const std::string& s) { return "\"" + s + "\""; };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"name":"  prod "})", R"(ok "  prod ")"},
        {R"({"name":"   "})", "`name` must not be empty"},
        {R"({"name":"\u2003\u00a0"})", "`name` must not be empty"},
        {R"({"name":""})", "`name` must not be empty"},
        {R"({"name":null})", "`name` must be a string"},
        {R"({"name":5})", "`name` must be a string"},
        {R"({"other":"x"})", "`name` is required"},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(shown(require_string_arg(args(json), "name"), text), expected) << json;
}

TEST(ArgumentReaders, OptionalTextIsNeverAnError) {
    EXPECT_EQ(optional_string_arg(args(R"({"k":"  a b  "})"), "k"), "  a b  ");
    for (const auto* json : {R"({})", R"({"k":null})", R"({"k":"  "})", R"({"k":""})", R"({"k":3})", R"({"k":true})",
                             R"({"k":["a"]})", R"({"k":{}})"})
        EXPECT_EQ(optional_string_arg(args(json), "k"), std::nullopt) << json;
}

TEST(ArgumentReaders, CountsTellIntegersFromFloats) {
    const auto number = [](std::uint32_t n) { return std::to_string(n); };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({})", "ok 200"},
        {R"({"max_rows":null})", "ok 200"},
        {R"({"max_rows":7})", "ok 7"},
        {R"({"max_rows":1})", "ok 1"},
        {R"({"max_rows":9000})", "ok 5000"},
        {R"({"max_rows":18446744073709551615})", "ok 5000"},
        {R"({"max_rows":0})", "`max_rows` must be a positive integer"},
        {R"({"max_rows":-3})", "`max_rows` must be a positive integer"},
        {R"({"max_rows":5.0})", "`max_rows` must be a positive integer"},
        {R"({"max_rows":1e3})", "`max_rows` must be a positive integer"},
        {R"({"max_rows":"25"})", "`max_rows` must be an integer"},
        {R"({"max_rows":true})", "`max_rows` must be an integer"},
        {R"({"max_rows":[1]})", "`max_rows` must be an integer"},
    };
    for (const auto& [json, expected] : cases) {
        // Through the program's own reader, which keeps 5.0 a float as the wire has it.
        const auto parsed = json::parse_value_text(json);
        ASSERT_TRUE(parsed) << json;
        EXPECT_EQ(shown(int_arg(parsed->as_object(), "max_rows", 200, 5000), number), expected) << json;
    }
    // A default above the ceiling is returned as it is.
    EXPECT_EQ(int_arg(args("{}"), "limit", 900, 200), 900u);
}

TEST(ArgumentReaders, SwitchesAndRoles) {
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    EXPECT_EQ(shown(bool_arg(args("{}"), "on"), flag), "ok false");
    EXPECT_EQ(shown(bool_arg(args(R"({"on":null})"), "on"), flag), "ok false");
    EXPECT_EQ(shown(bool_arg(args(R"({"on":true})"), "on"), flag), "ok true");
    EXPECT_EQ(shown(bool_arg(args(R"({"on":"true"})"), "on"), flag), "`on` must be true or false");
    EXPECT_EQ(shown(bool_arg(args(R"({"on":1})"), "on"), flag), "`on` must be true or false");

    const auto list = [](const std::vector<std::string>& roles) {
        std::string out;
        for (const auto& role : roles)
            out += "[" + role + "]";
        return out;
    };
    EXPECT_EQ(shown(roles_arg(args(R"({"roles":[" data ","bip"]})"), {"rest"}), list), "ok [data][bip]");
    EXPECT_EQ(shown(roles_arg(args(R"({"roles":[]})"), {"rest"}), list), "ok ");
    EXPECT_EQ(shown(roles_arg(args(R"({})"), {"rest"}), list), "ok [rest]");
    EXPECT_EQ(shown(roles_arg(args(R"({"roles":null})"), {"rest"}), list), "ok [rest]");
    EXPECT_EQ(shown(roles_arg(args(R"({"roles":"data"})"), {}), list), "`roles` must be an array of strings");
    EXPECT_EQ(shown(roles_arg(args(R"({"roles":["data",1]})"), {}), list), "`roles` must be an array of strings");
}

TEST(ArgumentReaders, BindsInKeyOrderWithTheirColonsRemoved) {
    const auto parse = [](std::string_view json) { return parse_binds(json::parse_value_text(json)->as_object()); };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({})", "ok "},
        {R"({"binds":{}})", "ok "},
        {R"({"binds":{"c":true,"b":null,"::a":1}})", "ok [a=1][b=][c=true]"},
        {R"({"binds":{"b":2,":a":null}})", "ok [a=][b=2]"},
        {R"({"binds":{"x":2.5,"y":5.0,"z":false,"w":" v "}})", "ok [w= v ][x=2.5][y=5.0][z=false]"},
        {R"({"binds":{":::":"only colons"}})", "ok [=only colons]"},
        {R"({"binds":{"a":"x","::list":[1]}})", "bind `::list` must be a scalar, given as a string"},
        {R"({"binds":{"o":{}}})", "bind `o` must be a scalar, given as a string"},
        {R"({"binds":null})", "`binds` must be an object of name → string"},
        {R"({"binds":"a=1"})", "`binds` must be an object of name → string"},
        {R"({"binds":[["a","1"]]})", "`binds` must be an object of name → string"},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(shown(parse(json), binds_shown), expected) << json;
}

TEST(ArgumentReaders, QueryMembersAndReportParameters) {
    const auto pairs = [](const std::vector<std::pair<std::string, std::string>>& all) {
        std::string out;
        for (const auto& [key, value] : all)
            out += "[" + key + "=" + value + "]";
        return out;
    };
    EXPECT_EQ(shown(scalar_text(args(R"({"limit":5,"flag":true,"q":"a b"})")), pairs),
              "ok [flag=true][limit=5][q=a b]");
    EXPECT_EQ(shown(scalar_text(args(R"({"a":1,"n":null})")), pairs),
              "query parameter `n` must be a scalar, given as a string");
    EXPECT_EQ(shown(scalar_text(args(R"({"o":{}})")), pairs),
              "query parameter `o` must be a scalar, given as a string");

    const auto texts = [](const std::vector<std::string>& all) {
        std::string out;
        for (const auto& text : all)
            out += "[" + text + "]";
        return out;
    };
    const auto param = [](std::string_view json) { return parameter_text("P_ORG", js::parse(json).as_array()); };
    EXPECT_EQ(shown(param(R"(["a",2,2.5])"), texts), "ok [a][2][2.5]");
    EXPECT_EQ(shown(param(R"(["a",true])"), texts), "parameter `P_ORG` has a non-scalar value: true");
    EXPECT_EQ(shown(param(R"([null])"), texts), "parameter `P_ORG` has a non-scalar value: null");
    EXPECT_EQ(shown(param(R"([{"b":1,"a":[2]}])"), texts),
              R"(parameter `P_ORG` has a non-scalar value: {"a":[2],"b":1})");
}

TEST(ArgumentReaders, AllowedValuesAndLists) {
    static constexpr std::string_view kAccept[] = {"application/json", "text/csv"};
    EXPECT_EQ(match_allowed_value(kAccept, "  TEXT/CSV\t"), "text/csv");
    EXPECT_EQ(match_allowed_value(kAccept, "text/csv;q=1"), std::nullopt);
    EXPECT_EQ(match_allowed_value(kAccept, "téxt/csv"), std::nullopt);
    static constexpr std::string_view kKinds[] = {"fusion", "oic", "atp"};
    EXPECT_TRUE(list_contains_text(kKinds, "oic"));
    EXPECT_FALSE(list_contains_text(kKinds, "OIC"));
    EXPECT_FALSE(list_contains_text(kKinds, " oic"));
}

TEST(ArgumentReaders, UndeclaredKeysAreListedSortedWithTheAcceptedOnes) {
    const ToolDefinition tool{"probe", "", js::parse(R"({"type":"object","properties":{"z":{},"a":{},"m":{}}})"), {}};
    EXPECT_TRUE(check_tool_arguments(tool, args(R"({"a":1,"z":2})")));
    EXPECT_TRUE(check_tool_arguments(tool, args("{}")));
    const auto refused = check_tool_arguments(tool, args(R"({"b":1,"a":2,"B":3,"ä":4})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        json::sorted_json(tool_error_object(refused.error())),
        R"({"error":"unknown_argument","hint":"accepted: a, m, z","message":"probe does not take `B`, `b`, `ä`"})");

    const ToolDefinition bare{"bare", "", js::parse(R"({"type":"object","properties":{}})"), {}};
    const auto none = check_tool_arguments(bare, args(R"({"x":1})"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().hint, "accepted: ");
}

TEST(ArgumentReaders, QuotedNamesEscapeQuotesBackslashesAndControls) {
    // The one quoting function every message uses; NUL is written as \0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"line\nfeed\r\ttab", R"("line\nfeed\r\ttab")"},
        {std::string("nul\0end", 7), R"("nul\0end")"},
        {"\x1b[1m\x7f", R"("\u{1b}[1m\u{7f}")"},
        {"ünï", "\"ünï\""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(json::debug_quoted(text), expected);
}

}  // namespace
}  // namespace qv::mcp
