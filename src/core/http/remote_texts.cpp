/*
 * Builds the message texts for failed, redirected or unexpected answers from fixed prefixes,
 * status phrases and pieces of remote text. Header values are escaped before they are quoted, and
 * the snippet functions shorten long text without splitting a UTF-8 character.
 */
#include "core/http/remote_texts.hpp"

#include "core/http/reason_phrase.hpp"

namespace qv::http::text {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kUnknownStatus = "<unknown status code>";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string build_client_failed(std::string_view detail) {
    return std::string(kBuildClientFailed) + std::string(detail);
}

std::string request_failed(std::string_view detail) {
    return std::string(kRequestFailed) + std::string(detail);
}

std::string read_body_failed(std::string_view detail) {
    return std::string(kReadBodyFailed) + std::string(detail);
}

// An unassigned code still gets a full line, such as "299 <unknown status code>".
std::string status_line(std::uint16_t status) {
    const auto phrase = reason_phrase(status);
    return std::to_string(status) + ' ' + (phrase.empty() ? std::string(kUnknownStatus) : std::string(phrase));
}

std::string redirected(std::uint16_t status) {
    return "Server redirected (" + status_line(status) + ") instead of answering";
}

// A missing header reads None and an empty one Some(""), so the two stay apart in the message.
std::string header_option(std::optional<std::string_view> value) {
    if (!value) return "None";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "Some(\"";
    for (const char c : *value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            out += c;  // the backslash too: only the quote and unprintable bytes are escaped
        } else {
            out += "\\x";
            // Bytes below 0x10 get one digit: a line feed becomes \xa, while 0xC3 becomes \xc3.
            if (byte >= 0x10) out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out + "\")";
}

std::string redirected_with_location(std::uint16_t status, std::optional<std::string_view> location) {
    return redirected(status) + " \u2014 location: " + header_option(location);
}

std::string body_snippet(std::string_view text, std::size_t budget) {
    if (text.size() <= budget) return std::string(text);
    std::size_t cut = budget;
    // Steps back to the start of a character. For "aé" (61 C3 A9) and a budget of 2, the cut moves
    // from A9 to C3 and leaves "a" plus the ellipsis, which is not counted in the budget.
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return std::string(text.substr(0, cut)) + std::string(kEllipsis);
}

std::string char_snippet(std::string_view text, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        // Cuts only when one more character begins after the limit: with a limit of 2, "ab" stays
        // whole and "abc" becomes "ab" plus the ellipsis.
        if (chars == limit) return std::string(text.substr(0, i)) + std::string(kEllipsis);
        ++chars;
    }
    return std::string(text);
}

}  // namespace qv::http::text
