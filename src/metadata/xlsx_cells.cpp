#include "metadata/xlsx_cells.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "core/unicode/utf8.hpp"

namespace qv::metadata {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// U+FFFE or U+FFFF, which XML forbids, starts at `at`.
bool noncharacter_at(std::string_view text, std::size_t at) {
    return text.substr(at, 2) == "\xEF\xBF" && at + 2 < text.size() &&
           (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
}

// The character at `at` is written as a `_xHHHH_` sequence: by the library (the control characters but
// tab and line feed), here (NUL, U+FFFE, U+FFFF), or it is an underscore.
bool written_with_underscore(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    const auto c = static_cast<unsigned char>(text[at]);
    return c == '_' || (c < 0x20 && c != '\t' && c != '\n') || noncharacter_at(text, at);
}

// At `at` the text holds `_x` + four hexadecimal digits, and what follows them is written starting with
// an underscore: a reader would take the seven characters for one.
bool reads_as_sequence(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '_' || text[at + 1] != 'x') return false;
    for (std::size_t i = at + 2; i < at + 6; ++i)
        if (!is_hex(text[i])) return false;
    return written_with_underscore(text, at + 6);
}

bool needs_change(std::string_view text, std::size_t at) {
    return text[at] == '\0' || noncharacter_at(text, at) || reads_as_sequence(text, at);
}

// The escapes on valid UTF-8; false when there is nothing to change.
bool escape_valid_text(std::string_view text, std::string& out) {
    std::size_t at = 0;
    while (at < text.size() && !needs_change(text, at))
        ++at;
    if (at == text.size()) return false;
    out.assign(text.substr(0, at));
    while (at < text.size()) {
        if (text[at] == '\0') {
            out.append("_x0000_");
        } else if (noncharacter_at(text, at)) {
            out.append(text[at + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_");
            at += 2;
        } else if (reads_as_sequence(text, at)) {
            out.append("_x005F_");  // the rest of the sequence stays as it is
        } else {
            out.push_back(text[at]);
        }
        ++at;
    }
    return true;
}

// What the number grammar found in a text.
struct NumberShape {
    int significant_digits = 0;  // from the first to the last non-zero digit of the mantissa
    // The power of ten of the first non-zero digit (saturated); meaningless without one.
    std::int64_t order = 0;
};

std::optional<NumberShape> number_shape(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    NumberShape shape;
    std::int64_t digits_before_point = 0;
    std::int64_t position = 0;  // of the current mantissa digit
    std::int64_t first_nonzero = -1;
    std::int64_t last_nonzero = -1;
    bool any_digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            any_digit = true;
            if (c != '0') {
                if (first_nonzero < 0) first_nonzero = position;
                last_nonzero = position;
            }
            ++position;
            if (!point) ++digits_before_point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        if (i == text.size()) return std::nullopt;
        constexpr std::int64_t kSaturated = 1'000'000'000;
        for (; i < text.size() && is_digit(text[i]); ++i)
            exponent = std::min(kSaturated, exponent * 10 + (text[i] - '0'));
        if (negative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    if (first_nonzero >= 0) {
        shape.significant_digits = static_cast<int>(std::min<std::int64_t>(last_nonzero - first_nonzero + 1, 1000));
        shape.order = digits_before_point - first_nonzero - 1 + exponent;
    }
    return shape;
}

}  // namespace

std::optional<double> xlsx_number(std::string_view text) {
    const auto shape = number_shape(text);
    if (!shape || shape->significant_digits > kMaxNumberDigits) return std::nullopt;
    // from_chars takes no leading "+".
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small gives 0, as the usual conversion does; too large stays text.
        if (shape->order < 0) return 0.0;
        return std::nullopt;
    }
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool escape_cell_text(std::string_view text, std::string& out) {
    if (unicode::is_valid_utf8(text)) return escape_valid_text(text, out);
    std::string repaired = unicode::lossy_utf8(std::string(text));
    if (!escape_valid_text(repaired, out)) out = std::move(repaired);
    return true;
}

}  // namespace qv::metadata
