// The answer pieces built from what a database or Integration Cloud sent.
#include "mcp/tools/converters.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/json/json.hpp"

namespace qv::mcp {
namespace {

// Checks how fetched rows are joined into one source text and how column names and field values
// become one record, with odd input at the edges.
TEST(Converters, SourceRowsJoinWithTheirOwnLineBreaks) {
    const auto rows =
        boost::json::parse(
            R"([{"text":"package p is\n"},{"text":null},{"line":3},{"text":"  x number;\n"},{"text":42},{"text":"end;\n"}])")
            .as_array();
    std::string source = "create ";
    // A null or missing text adds nothing, and the number 42 adds its digits without a line break,
    // hence "42end;".
    append_row_texts(source, std::span(rows.data(), rows.size()));
    EXPECT_EQ(source, "create package p is\n  x number;\n42end;\n");
    std::string none;
    append_row_texts(none, {});
    EXPECT_EQ(none, "");
}

TEST(Converters, LookupRecordsPairNamesWithFields) {
    const std::vector<std::string> names = {" CODE ", "MEANING", "CODE", "EXTRA"};
    const std::vector<std::string> longer = {"a", " b ", "c", "d", "e"};
    // Names are trimmed but values are not; the later CODE replaces "a" with "c", and "e", which
    // has no name, is dropped.
    EXPECT_EQ(json::sorted_json(pair_names_with_values(names, longer)), R"({"CODE":"c","EXTRA":"d","MEANING":" b "})");
    const std::vector<std::string> shorter = {"a"};
    EXPECT_EQ(json::sorted_json(pair_names_with_values(names, shorter)), R"({"CODE":"a"})");
}

}  // namespace
}  // namespace qv::mcp
