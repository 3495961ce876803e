#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/double_format.hpp"
#include "core/json/json.hpp"
#include "core/json/sample_records.hpp"

namespace qv::test {
namespace {

Sample full_sample() {
    Sample s;
    s.id = "a\"b\\c/d\x01\x1f\x7f é\b\f\n\r\t";
    s.name = "n";
    s.token = std::nullopt;
    s.at = 1700000000;
    s.flag = true;
    s.switches.post = true;
    s.tags = {"x", "y"};
    return s;
}

TEST(Writer, PrettyLayoutIsTwoSpacesWithNoTrailingNewline) {
    const std::string expected =
        "{\n"
        "  \"id\": \"a\\\"b\\\\c/d\\u0001\\u001f\x7f é\\b\\f\\n\\r\\t\",\n"
        "  \"name\": \"n\",\n"
        "  \"kind\": \"fusion\",\n"
        "  \"token\": null,\n"
        "  \"at\": 1700000000,\n"
        "  \"flag\": true,\n"
        "  \"switches\": {\n"
        "    \"post\": true,\n"
        "    \"put\": false\n"
        "  },\n"
        "  \"tags\": [\n"
        "    \"x\",\n"
        "    \"y\"\n"
        "  ],\n"
        "  \"note\": null,\n"
        "  \"small\": 4\n"
        "}";
    EXPECT_EQ(json::to_json(full_sample(), json::Layout::Pretty), expected);
}

TEST(Writer, CompactLayoutHasNoWhiteSpaceAndEmptyContainersStayShort) {
    Sample s;
    s.id = "i";
    s.name = "n";
    EXPECT_EQ(json::to_json(s, json::Layout::Compact),
              R"({"id":"i","name":"n","kind":"fusion","token":null,"at":null,"flag":false,)"
              R"("switches":{"post":false,"put":false},"tags":[],"note":null,"small":4})");
    json::Writer pretty(json::Layout::Pretty);
    pretty.begin_object();
    pretty.key("a");
    pretty.begin_array();
    pretty.end_array();
    pretty.key("b");
    pretty.begin_object();
    pretty.end_object();
    pretty.end_object();
    EXPECT_EQ(pretty.text(), "{\n  \"a\": [],\n  \"b\": {}\n}");
}

TEST(Writer, RoundTripsRecordsInBothLayouts) {
    const Sample s = full_sample();
    for (auto layout : {json::Layout::Pretty, json::Layout::Compact}) {
        auto back = json::parse_text<Sample>(json::to_json(s, layout));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, s);
    }
}

TEST(DoubleFormat, ShortestRoundTripKeepsPointZero) {
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1700000000.0, "1700000000.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {1e-6, "1e-6"},
        {123456.789, "123456.789"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::format_double(c.value), c.text);
    }
    json::Writer w;
    w.begin_array();
    w.floating(2.0);
    w.floating(std::numeric_limits<double>::infinity());
    w.end_array();
    EXPECT_EQ(w.text(), "[2.0,null]");
}

}  // namespace
}  // namespace qv::test
