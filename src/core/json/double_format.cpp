/*
 * Turns a double into text: NaN, infinities and zero return early, to_chars supplies the shortest
 * round-trip digits with their exponent, and the place of the decimal point then decides between
 * plain and exponent notation.
 */
#include "core/json/double_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace qv::json {

std::string format_double(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    std::string out;
    // Negative zero compares equal to 0, so only signbit catches it; the result is "-0.0".
    if (std::signbit(value)) out += '-';
    if (value == 0) return out + "0.0";

    // Shortest round-trip digits and the decimal exponent of the first digit.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    // The text after 'e' carries a sign and has no terminator in buf, hence the copy for atoi.
    int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());

    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;   // 10^(kk-1) <= value < 10^kk
    const int k = kk - length;  // value = digits * 10^k

    // 1e15 (kk 16, k 15) is written with fifteen zeros and ".0"; 1e16 (kk 17) becomes "1e16".
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // 0.001 has kk -2, so two zeros precede the 1. 1e-5 (kk -4) is still plain; 1e-6 is not.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace qv::json
