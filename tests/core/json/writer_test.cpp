/*
 * Tests the JSON writer, its text escaper and its number formatting against exact output text. The
 * layout tests write one record in both layouts, then read it back and compare it with the
 * original. The escaper is checked byte by byte against a simple model built in the test, and its
 * size function against the length actually written. The number tests fix where plain notation
 * gives way to exponents and how values without a JSON form come out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "core/json/double_format.hpp"
#include "core/json/json.hpp"
#include "core/json/sample_records.hpp"
#include "core/json/writer.hpp"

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
    // The record above has an empty array but no empty object, so a Writer is driven by hand here
    // to show that both close on the line they open on, even in the pretty layout.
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

// Text is escaped eight bytes at a time where it can be: every byte value, at every place in and
// around a word, escapes as it does alone, and the counted size is the written one.
TEST(Writer, EveryByteEscapesTheSameAtEveryPlaceInAText) {
    const std::map<unsigned char, std::string> kShort = {{'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\t', "\\t"},
                                                         {'\n', "\\n"}, {'\f', "\\f"},  {'\r', "\\r"}};
    const auto alone = [&](unsigned char c) -> std::string {
        static constexpr char kHex[] = "0123456789abcdef";
        if (const auto found = kShort.find(c); found != kShort.end()) return found->second;
        if (c < 0x20) return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
        return std::string(1, static_cast<char>(c));
    };
    // Each text is 18 bytes long, two words and two bytes over, so the tested byte visits both
    // words and the tail.
    for (int c = 0; c < 256; ++c)
        for (std::size_t place = 0; place < 18; ++place) {
            const std::string filler(place, 'a');
            const std::string after(17 - place, 'z');
            const std::string text = filler + static_cast<char>(c) + after;
            // The leading bracket shows that escaping appends to what is already there; it is
            // taken off again before the sizes are compared.
            std::string out = "[";
            json::append_escaped(out, text);
            ASSERT_EQ(out, "[\"" + filler + alone(static_cast<unsigned char>(c)) + after + "\"")
                << "byte " << c << " at " << place;
            EXPECT_EQ(json::escaped_size(text), out.size() - 1);
        }
    // Many escapes in a row, and texts shorter than a word.
    std::string out;
    // The first eight of these ten bytes all need an escape, so the first word holds no plain byte
    // to copy.
    json::append_escaped(out, "\"\"\\\n\x01\"\"\"\"\x1f");
    EXPECT_EQ(out, R"("\"\"\\\n\u0001\"\"\"\"\u001f")");
    EXPECT_EQ(json::escaped_size("\"\"\\\n\x01\"\"\"\"\x1f"), out.size());
    for (const std::string_view text : {"", "a", "\"", "abcdefg"}) {
        std::string short_text;
        json::append_escaped(short_text, text);
        EXPECT_EQ(json::escaped_size(text), short_text.size()) << text;
    }
}

TEST(DoubleFormat, ShortestRoundTripKeepsPointZero) {
    struct Case {
        double value;
        std::string_view text;
    };
    // Pairs of neighbours mark the switch of notation: 1e15 is still written out while 1e16 is
    // not, and 0.00001 is while 1e-6 is not.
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
    // JSON has no number for infinity, so the writer puts null in its place, whereas format_double
    // alone gives a text even for NaN.
    json::Writer w;
    w.begin_array();
    w.floating(2.0);
    w.floating(std::numeric_limits<double>::infinity());
    w.end_array();
    EXPECT_EQ(w.text(), "[2.0,null]");
}

}  // namespace
}  // namespace qv::test
