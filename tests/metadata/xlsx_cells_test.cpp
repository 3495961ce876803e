#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "metadata/xlsx_cells.hpp"

namespace qv::metadata {
namespace {

TEST(XlsxNumber, TakesOnlyPlainDecimalNumbersADoubleHoldsExactly) {
    struct Case {
        std::string_view text;
        std::optional<double> number;  // none: a string cell
    };
    const Case cases[] = {
        {"42", 42},
        {"-3.5", -3.5},
        {"1e3", 1000},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"-0", 0},
        {"1E+2", 100},
        {"2.5e-3", 0.0025},
        // Anything but the grammar stays text.
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"1,000", std::nullopt},
        {"0x10", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"Infinity", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
        {"1d", std::nullopt},
        // Too large for a double stays text; too small to represent is 0, as the usual conversion gives.
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
        {"1e-400", 0},
        {"0.000001e-399", 0},
        {"0e99999", 0},
        // Fifteen significant digits are a number; more would lose digits, so they stay text (S12).
        {"123456789012345", 123456789012345.0},
        {"1234567890123456", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"0.000123456789012345", 0.000123456789012345},
        {"0.0001234567890123456", std::nullopt},
        {"100000000000000000000", 1e20},  // trailing zeros are not significant
        {"1.00000000000000000000", 1},
        {"-999999999999999", -999999999999999.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto number = xlsx_number(c.text);
        ASSERT_EQ(number.has_value(), c.number.has_value());
        if (number) {
            EXPECT_EQ(*number, *c.number);
        }
    }
}

TEST(XlsxString, EscapesWhatWouldNotReadBackUnchanged) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        std::optional<std::string_view> escaped;  // none: written as it is
    };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"tab\tline\nreturn\r", std::nullopt},  // the library writes the CR as an escape itself
        {"\xEF\xBF\xBD \xF0\x9F\x98\x80", std::nullopt},
        {"_x004_", std::nullopt},   // three digits
        {"_x00G1_", std::nullopt},  // not hexadecimal
        {"_X0041_", std::nullopt},  // the format's x is lower case
        {"_x0041", std::nullopt},
        {"_x0041_", "_x005F_x0041_"},
        {"a_x00aF_b", "a_x005F_x00aF_b"},
        {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
        // An escape in the data is escaped itself, and so is the sequence that its underscore ends.
        {"_x005F_x0041_", "_x005F_x005F_x005F_x0041_"},
        {"__x0041_", "__x005F_x0041_"},
        // NUL would cut the text short; U+FFFE and U+FFFF make a workbook no reader takes.
        {"a\0b"sv, "a_x0000_b"},
        {"\0"sv, "_x0000_"},
        {"\xEF\xBF\xBE", "_xFFFE_"},
        {"x\xEF\xBF\xBFy", "x_xFFFF_y"},
        // Four digits before a character that is written as an escape read as one sequence too.
        {"_x0041\x01", "_x005F_x0041\x01"},
        {"_x0041\r", "_x005F_x0041\r"},
        {"_x0041\0"sv, "_x005F_x0041_x0000_"},
        {"_x0041\xEF\xBF\xBE", "_x005F_x0041_xFFFE_"},
        {"_x0041\t", std::nullopt},
        // Bytes that are not UTF-8 would make the XML unreadable.
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xFF\0"sv, "\xEF\xBF\xBD_x0000_"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate's encoding
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "untouched";
        const bool escaped = escape_cell_text(c.text, out);
        ASSERT_EQ(escaped, c.escaped.has_value());
        EXPECT_EQ(out, c.escaped.value_or("untouched"));
    }
}

}  // namespace
}  // namespace qv::metadata
