#include "metadata/xlsx_cells.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace qv::metadata {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A `_xHHHH_` sequence starts at `at`.
bool escape_sequence_at(std::string_view text, std::size_t at) {
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    for (std::size_t i = at + 2; i < at + 6; ++i)
        if (!is_hex(text[i])) return false;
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

bool escape_xml_string(std::string_view text, std::string& out) {
    std::size_t at = text.find("_x");
    while (at != std::string_view::npos && !escape_sequence_at(text, at))
        at = text.find("_x", at + 1);
    if (at == std::string_view::npos) return false;
    out.clear();
    std::size_t done = 0;
    for (; at != std::string_view::npos; at = text.find("_x", at + 1)) {
        if (!escape_sequence_at(text, at)) continue;
        out.append(text.substr(done, at - done));
        out.append("_x005F_");
        done = at + 1;  // the rest of the sequence stays as it is
    }
    out.append(text.substr(done));
    return true;
}

}  // namespace qv::metadata
