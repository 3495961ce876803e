#include "core/csv/csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::csv {
namespace {

// Byte by byte: quoted when any byte is the delimiter, a quote, CR or LF, each quote doubled.
std::string quoted_plainly(const std::string& field, char delimiter) {
    bool quote = false;
    for (const char c : field)
        quote = quote || c == delimiter || c == '"' || c == '\r' || c == '\n';
    if (!quote) return field;
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The word-wise scan against the byte-wise rule, for every length up to three words and the special byte
// at every place, including the bytes a short field's word repeats and the last word's overlap.
TEST(CsvField, QuotedExactlyWhenAByteAnywhereNeedsIt) {
    for (const char delimiter : {',', ';', '\t', '\0'}) {
        for (const char special : {delimiter, '"', '\r', '\n'}) {
            for (std::size_t length = 0; length <= 24; ++length) {
                const std::string bare(length, 'a');
                std::string out = "x";
                append_field(out, bare, delimiter);
                EXPECT_EQ(out, "x" + bare) << length;
                for (std::size_t at = 0; at < length; ++at) {
                    std::string field = bare;
                    field[at] = special;
                    out = "x";
                    append_field(out, field, delimiter);
                    EXPECT_EQ(out, "x" + quoted_plainly(field, delimiter))
                        << "length " << length << ", byte " << static_cast<int>(special) << " at " << at;
                }
            }
        }
    }
}

TEST(CsvRecord, FieldsJoinedAndALoneEmptyFieldKeptAsTwoQuotes) {
    struct Case {
        std::vector<Field> fields;
        std::string record;
    };
    const Case cases[] = {
        {{"a", std::nullopt, "b\"c", ""}, "a,,\"b\"\"c\",\n"},
        {{std::nullopt}, "\"\"\n"},
        {{""}, "\"\"\n"},
        {{std::nullopt, std::nullopt}, ",\n"},
        {{"\"\"\"", "x\ny"}, "\"\"\"\"\"\"\"\",\"x\ny\"\n"},
    };
    for (const auto& c : cases) {
        std::string out = "head\n";
        append_record(out, c.fields, ',');
        EXPECT_EQ(out, "head\n" + c.record);
    }
}

}  // namespace
}  // namespace qv::csv
