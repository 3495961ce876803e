/*
 * Reads the origin of an absolute URL: scheme, host in serialised form, and port when it isn't the
 * scheme's default. `parse_url_parts` cleans the text, splits off the scheme and cuts out the
 * authority; `parse_authority` drops the user information, and `parse_host_and_port` separates the
 * port and hands the host to `parse_special_host` or `parse_opaque_host`, depending on the scheme.
 * A refusal in one of these steps ends the whole parse. The scheme has to be stored first, because
 * the choice of host parser and the default-port test both depend on it.
 */
#include "core/url/url.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::url {

namespace {

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// Special schemes take "\" as a slash and have their host read as a domain or an IP address.
// "file" is one of them without a default port, hence the separate test.
bool is_special(std::string_view scheme) {
    return default_port(scheme) || scheme == "file";
}

// Forbidden host code points (the '%' of a domain is checked separately).
bool is_forbidden_host(char c) {
    // The length is given because the literal begins with a NUL, at which a plain C string would
    // end.
    static constexpr std::string_view kForbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
    return kForbidden.find(c) != std::string_view::npos;
}

bool is_forbidden_domain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return is_forbidden_host(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass: "%2541" gives "%41", not "A". A "%" without two hexadecimal digits after it
// is kept as written. The result can be ill-formed UTF-8, so the caller checks it.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One part of an IPv4 address: decimal, octal with a leading 0, or hexadecimal with 0x. Values past
// 2^32 are clamped, which is enough to refuse them.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    // Examples: "0x7f" is 127, "010" is 8, "09" is refused because 9 is no octal digit, and "0x"
    // alone counts as 0. A single "0" is too short for a prefix and is read as decimal.
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // The clamp keeps the value from wrapping round on long input: 2^33 * 16 + 15 still fits
        // in 64 bits, and 2^33 is above each limit that `parse_ipv4` tests.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether a domain must be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// counts. A last label of digits alone counts even where it is no valid number: "foo.09" is then
// refused by `parse_ipv4` and not taken as a name.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value();
}

// The IPv4 parser of the URL standard, serialised in dotted decimal.
std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // The last number fills the bytes the others leave: for "1.2.3" that is 5 - 3 = 2 bytes, so it
    // must be below 65536, and the address becomes 1.2.0.3.
    const unsigned spare = 5 - static_cast<unsigned>(numbers.size());
    if (numbers.back() >= (std::uint64_t{1} << (8 * spare))) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// "[...]" in the standard's serialisation: lower-case hex, the first longest run of two or more zero
// pieces compressed.
std::optional<std::string> parse_ipv6(std::string_view inside) {
    const std::string text(inside);
    std::array<unsigned char, 16> bytes{};
    if (text.find('%') != std::string::npos || ::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
        return std::nullopt;
    }
    std::array<unsigned, 8> pieces{};
    for (std::size_t i = 0; i < 8; ++i)
        pieces[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
    // A start of 8 is past the last piece and means that no run is compressed. The strict ">"
    // further down keeps the first of two equally long runs, and a lone zero piece is written out
    // as "0".
    std::size_t best_start = 8, best_len = 0;
    for (std::size_t i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > best_len && j - i >= 2) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && pieces[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            // The piece before has already written its ":", so one more completes the "::"; only
            // at the very start are both needed. "2001:db8:0:0:1:0:0:1" becomes
            // "[2001:db8::1:0:0:1]".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        unsigned v = pieces[i];
        do {
            piece.insert(piece.begin(), kHex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// Order matters here: escapes are decoded, then the name is mapped to ASCII, and only then are
// forbidden characters looked for, since decoding can produce them: "a%2Fb" decodes to "a/b" and
// is refused.
std::optional<std::string> parse_special_host(std::string_view input) {
    if (input.empty()) return std::nullopt;
    if (input.front() == '[') {
        if (input.back() != ']') return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    const std::string decoded = percent_decode(input);
    if (!unicode::is_valid_utf8(decoded)) return std::nullopt;
    auto ascii = unicode::domain_to_ascii(decoded);
    if (!ascii) return std::nullopt;
    for (char c : *ascii)
        if (is_forbidden_domain(c)) return std::nullopt;
    // A domain that ends in a number is an IPv4 address or nothing: "1.2.3.4.5" is refused and
    // does not fall back to a name.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

// A host of another scheme is kept as written, with what is not plain ASCII percent-encoded.
std::optional<std::string> parse_opaque_host(std::string_view input) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // No percent-decoding and no mapping to ASCII take place here, and "%" is not refused, so an
    // escape in the host stays as it is. An empty host is accepted and comes back as an empty
    // text.
    std::string out;
    for (char c : input) {
        const auto u = static_cast<unsigned char>(c);
        if (is_forbidden_host(c)) return std::nullopt;
        if (u <= 0x1F || u >= 0x7F)
            append_percent_encoded(out, c);
        else
            out += c;
    }
    return out;
}

// "host[:port]" after the user information; sets the host and the port of `url`.
bool parse_host_and_port(std::string_view hostport, bool special, UrlOrigin& url) {
    // The colons inside the brackets of an IPv6 address don't count: in "[::1]:8080" the port
    // begins after the "]".
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < hostport.size(); ++i) {
        if (hostport[i] == '[')
            in_brackets = true;
        else if (hostport[i] == ']')
            in_brackets = false;
        else if (hostport[i] == ':' && !in_brackets) {
            colon = i;
            break;
        }
    }
    const std::string_view host = hostport.substr(0, colon);
    if (host.empty() && (special || colon != std::string_view::npos)) return false;
    if (colon != std::string_view::npos) {
        const std::string_view digits = hostport.substr(colon + 1);
        if (!digits.empty()) {
            std::uint32_t port = 0;
            for (char c : digits) {
                if (!is_ascii_digit(c)) return false;
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                // Testing after each digit keeps `port` far from overflow, however many digits
                // follow.
                if (port > 65535) return false;
            }
            // A scheme without a default port compares unequal to any number, so its port is kept
            // whatever it is.
            if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
        }
    }
    auto parsed = special ? parse_special_host(host) : parse_opaque_host(host);
    if (!parsed) return false;
    if (!parsed->empty()) url.host = std::move(*parsed);
    return true;
}

// The authority that follows the slashes: user information (noted, not kept), host and port.
bool parse_authority(std::string_view authority, bool special, UrlParts& parts) {
    // The last "@" ends the user information, so in "a@b@host" the host is "host".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        parts.user_info = true;
        authority.remove_prefix(at + 1);
        if (authority.empty()) return false;
    }
    return parse_host_and_port(authority, special, parts.origin);
}

// The input with leading and trailing C0 controls and spaces removed, and every tab and line break dropped.
std::string cleaned(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

}  // namespace

void append_percent_encoded(std::string& out, char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto u = static_cast<unsigned char>(byte);
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 0xF];
}

std::optional<UrlParts> parse_url_parts(std::string_view text) {
    const std::string input = cleaned(text);
    if (input.empty() || !is_ascii_alpha(input.front())) return std::nullopt;
    std::size_t i = 1;
    while (i < input.size() && (is_ascii_alpha(input[i]) || is_ascii_digit(input[i]) || input[i] == '+' ||
                                input[i] == '-' || input[i] == '.')) {
        ++i;
    }
    // Without a colon after the scheme characters the text is a relative reference, which has no
    // origin of its own.
    if (i == input.size() || input[i] != ':') return std::nullopt;

    UrlParts parts;
    UrlOrigin& url = parts.origin;
    url.scheme = ascii_lower(std::string_view(input).substr(0, i));
    std::string_view rest = std::string_view(input).substr(i + 1);
    const bool special = is_special(url.scheme);
    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };

    // This branch returns before the authority is parsed, so `after_authority` and `user_info`
    // keep their defaults.
    if (url.scheme == "file") {
        // file://host/path; "localhost" and an empty host both mean none. Ports do not exist here.
        if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return parts;
        rest.remove_prefix(2);
        const std::string_view host = rest.substr(0, rest.find_first_of("/\\?#"));
        if (host.empty()) return parts;
        auto parsed = parse_special_host(host);
        if (!parsed) return std::nullopt;
        if (*parsed != "localhost") url.host = std::move(*parsed);
        return parts;
    }
    if (special) {
        // Any number of slashes (or none) may stand between the scheme and the authority.
        while (!rest.empty() && is_slash(rest.front()))
            rest.remove_prefix(1);
    } else {
        if (rest.size() < 2 || rest[0] != '/' || rest[1] != '/') return parts;  // no authority, no host
        rest.remove_prefix(2);
    }
    const std::size_t end = std::min(rest.find_first_of(special ? "/\\?#" : "/?#"), rest.size());
    if (!parse_authority(rest.substr(0, end), special, parts)) return std::nullopt;
    // A copy is needed, because `rest` views the local `input`.
    parts.after_authority = std::string(rest.substr(end));
    return parts;
}

std::optional<UrlOrigin> parse_absolute_url(std::string_view text) {
    auto parts = parse_url_parts(text);
    if (!parts) return std::nullopt;
    return std::move(parts->origin);
}

}  // namespace qv::url
