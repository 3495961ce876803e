#include "core/fs/path_text.hpp"

#include "core/unicode/utf8.hpp"

namespace qv::fsio {

namespace {

constexpr char kEscape = '\0';
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kReplacement = "\uFFFD";

// How many bytes at `at` are carried as themselves: a well-formed sequence other than NUL; 0 for a
// byte that is escaped.
std::size_t carried_as_is(std::string_view bytes, std::size_t at) {
    return bytes[at] == '\0' ? 0 : unicode::well_formed_length(bytes, at);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are not the carried form
}

// `bytes` with each escaped byte handed to `escaped` and everything else appended to `out` as it is.
template <class Escaped>
std::string rewrite(std::string_view bytes, Escaped escaped) {
    // Nearly every path is UTF-8 without a NUL, and is its own carried and shown form.
    if (bytes.find('\0') == std::string_view::npos && unicode::is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        if (const std::size_t n = carried_as_is(bytes, at); n > 0) {
            out.append(bytes.substr(at, n));
            at += n;
        } else {
            escaped(out, static_cast<unsigned char>(bytes[at]));
            ++at;
        }
    }
    return out;
}

}  // namespace

std::string path_text(std::string_view bytes) {
    return rewrite(bytes, [](std::string& out, unsigned char byte) {
        out += kEscape;
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0xF];
    });
}

std::optional<std::string> path_bytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != kEscape) {
            bytes += text[at];
            continue;
        }
        if (text.size() - at < 3) return std::nullopt;
        const int high = hex_value(text[at + 1]);
        const int low = hex_value(text[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
    }
    // One form per path: escapes of bytes carried as themselves, and texts that are not UTF-8, are refused.
    if (path_text(bytes) != text) return std::nullopt;
    return bytes;
}

std::string shown_path(std::string_view bytes) {
    return rewrite(bytes, [](std::string& out, unsigned char) { out.append(kReplacement); });
}

std::string shown_text(std::string_view text) {
    if (!has_escapes(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == kEscape && text.size() - at >= 3) {
            out.append(kReplacement);
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace qv::fsio
