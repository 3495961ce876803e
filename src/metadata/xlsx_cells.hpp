// metadata/xlsx_cells.hpp — what a value becomes in a workbook cell: the number rule for columns of the
// family "number", and the escapes that let a text's every character through the format and back.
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

// The text of a string cell as the workbook library must be given it, so that every reader takes the
// workbook and reads the text back unchanged. The format writes a character as `_x` + four hexadecimal
// digits + `_`: the library does so for the control characters but tab and line feed; here NUL (which
// would cut the library's text short), U+FFFE and U+FFFF (which XML forbids) are written so, and the
// underscore of a sequence in the text that would read as such a character as `_x005F_`. Bytes that are
// not UTF-8 become U+FFFD. Gives false, leaving `out` alone, when the text needs none of this.
bool escape_cell_text(std::string_view text, std::string& out);

}  // namespace qv::metadata
