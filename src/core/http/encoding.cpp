#include "core/http/encoding.hpp"

#include <cstdint>

#include "core/unicode/utf8.hpp"

namespace qv::http {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

void append_percent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexUpper[byte >> 4];
    out += kHexUpper[byte & 0xF];
}

bool is_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// How many bytes of a well-formed sequence start at `p` (1 to 4), or the length of the maximal
// ill-formed prefix as a negative number (-1 to -3).
int sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80) return 1;
    int need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    int taken = 1;
    for (int k = 0; k < need; ++k) {
        if (p + taken >= end) return -taken;
        const unsigned char c = p[taken];
        if (c < lo || c > hi) return -taken;
        lo = 0x80;
        hi = 0xBF;
        ++taken;
    }
    return taken;
}

}  // namespace

std::string lossy_utf8(std::string bytes) {
    if (unicode::is_valid_utf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const int n = sequence_length(p, end);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            p += n;
        } else {
            out += "\uFFFD";
            p += -n;
        }
    }
    return out;
}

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
        const std::uint32_t n = (static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i])) << 16) |
                                (static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i + 1])) << 8) |
                                static_cast<unsigned char>(plain[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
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
