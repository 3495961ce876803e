/*
 * Turns text into the forms HTTP carries, and percent-escapes back into bytes, without regard to
 * locale and with no state kept between calls. The two percent encoders share the alphanumeric
 * test and the %XX writer; they differ in which other bytes pass and in how a space is written.
 */
#include "core/http/encoding.hpp"

#include <cstdint>

#include "core/unicode/utf8.hpp"

namespace qv::http {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// The high four bits pick the first digit and the low four the second, so 0x2F becomes "%2F".
void append_percent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexUpper[byte >> 4];
    out += kHexUpper[byte & 0xF];
}

bool is_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// One pass that never looks at its own output again: "%2B" gives a plus sign that stays one even
// with plus_is_space.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plus_is_space) {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // Two characters must follow the percent sign: "%41" has them, while "%4" at the end
            // of the text fails the whole decode.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>((high << 4) | low);
            i += 2;
        }
    }
    return out;
}

// Pairs keep their order and duplicates. Separators inside a name or value are escaped, so "a b"
// with "c&d" gives "a+b=c%26d".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    auto append = [&out](std::string_view text) {
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
                out += ch;
            else if (c == ' ')
                out += '+';
            else
                append_percent(out, c);
        }
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) out += '&';
        append(pairs[i].first);
        out += '=';
        append(pairs[i].second);
    }
    return out;
}

std::string percent_encode_segment(std::string_view segment) {
    // Dots are escaped only when they are the whole segment: ".." becomes "%2E%2E", while "a.b"
    // stays as it is.
    const bool dots_only = segment == "." || segment == "..";
    std::string out;
    for (const char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = is_alnum(c) || c == '-' || c == '_' || c == '~' || (c == '.' && !dots_only);
        if (unreserved)
            out += ch;
        else
            append_percent(out, c);
    }
    return out;
}

std::string basic_authorization(std::string_view user, std::string_view password) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    plain.reserve(user.size() + password.size() + 1);
    plain.append(user).append(1, ':').append(password);
    std::string out = "Basic ";
    std::size_t i = 0;
    for (; i + 3 <= plain.size(); i += 3) {
        // Three bytes form 24 bits, read back as four 6-bit indexes: "a:b" gives 24, 19, 41 and
        // 34, hence "YTpi".
        const std::uint32_t n = (static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i])) << 16) |
                                (static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i + 1])) << 8) |
                                static_cast<unsigned char>(plain[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes may be left over; missing bits count as zero and "=" fills the group to
    // four. An empty user and password leave ":" alone, giving "Og==".
    const std::size_t rest = plain.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i])) << 16;
        if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace qv::http
