// metadata/xlsx_cells.hpp — what a value becomes in a workbook cell: the number rule for columns of the
// family "number", and the escape that keeps a text's `_xHHHH_` from being read as a character.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qv::metadata {

// More significant digits than a double keeps exactly: such a number goes in as its text.
inline constexpr int kMaxNumberDigits = 15;

// The number for a number cell, or none when the text must stay a string cell. A number is an optional
// sign, digits with an optional decimal point (digits on at least one side) and an optional exponent;
// nothing else (no spaces, separators, hexadecimal, inf or nan). A value too large for a double, or one
// with more than kMaxNumberDigits significant digits, stays text; one too small to represent is 0.
std::optional<double> xlsx_number(std::string_view text);

// The workbook format reads `_x` + four hexadecimal digits + `_` in a text as one character. The text
// with the underscore of every such sequence written as `_x005F_`, so that it reads back unchanged.
// Gives false, leaving `out` alone, when there is nothing to escape.
bool escape_xml_string(std::string_view text, std::string& out);

}  // namespace qv::metadata
