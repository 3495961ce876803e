/*
 * Turns a text into a checked scheme, host, port and path, and builds request URLs from those
 * parts. `read_base_url` first refuses forms that the shared URL parser would quietly normalise,
 * then lets `parse_url_parts` read the origin, and last passes the text after the authority to
 * `rebuilt_path`. The member functions of `BaseUrl` only join the resulting fields, so they rely
 * on what the reader established: a lower-case scheme, no default port, and a path that begins
 * with "/".
 */
#include "core/url/base_url.hpp"

#include <vector>

#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "core/url/url.hpp"

namespace qv::url {

namespace {

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// White space or a control character anywhere in the (valid UTF-8) text.
bool holds_white_space(std::string_view text) {
    // Decoding by code point matters: the second byte of "à" (C3 A0) would pass for U+00A0 in a
    // test of single bytes.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = unicode::next_code_point(text, i);
        if (is_control(c) || unicode::is_white_space(c)) return true;
    }
    return false;
}

bool is_single_dot(std::string_view segment) {
    return segment == "." || unicode::equals_ignoring_ascii_case(segment, "%2e");
}

// Encoded dots count as dots in either letter case, so "/a/%2E./b" resolves to "/b" just as
// "/a/../b" does.
bool is_double_dot(std::string_view segment) {
    return segment == ".." || unicode::equals_ignoring_ascii_case(segment, ".%2e") ||
           unicode::equals_ignoring_ascii_case(segment, "%2e.") ||
           unicode::equals_ignoring_ascii_case(segment, "%2e%2e");
}

// A path segment with what the URL standard percent-encodes in a path encoded (white space and controls
// never reach here).
std::string encoded_segment(std::string_view segment) {
    // "%" is not in the set, so escapes already present survive: "a%20b" stays as it is and does
    // not become "a%2520b".
    static constexpr std::string_view kEncoded = "\"<>`{}";
    std::string out;
    for (const char c : segment) {
        if (static_cast<unsigned char>(c) >= 0x80 || kEncoded.find(c) != std::string_view::npos)
            append_percent_encoded(out, c);
        else
            out += c;
    }
    return out;
}

// The path of a special URL from what follows its authority: dot segments resolved as the standard does
// (a last "." or ".." leaves a trailing "/"), "/" for none.
std::string rebuilt_path(std::string_view after_authority) {
    std::string_view path = after_authority.substr(0, after_authority.find_first_of("?#"));
    if (path.starts_with('/')) path.remove_prefix(1);
    std::vector<std::string> segments;
    // Traced for "/v1/../api/.?x": "v1" is pushed, ".." pops it, "api" is pushed, and the final
    // "." adds an empty segment, which gives "/api/".
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view segment = path.substr(start, last ? std::string_view::npos : slash - start);
        if (is_double_dot(segment)) {
            // A ".." at the root has nothing to remove, so the path can't climb above "/".
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(encoded_segment(segment));
        }
        if (last) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& segment : segments)
        out += "/" + segment;
    return out.empty() ? "/" : out;
}

}  // namespace

std::string BaseUrl::origin() const {
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::string BaseUrl::text() const {
    return origin() + path;
}

// Dropping the trailing slashes avoids a double one: path "/api/" and tail "/v1" give "/api/v1",
// and path "/" gives just "/v1".
std::string BaseUrl::under(std::string_view tail) const {
    std::string_view kept = path;
    while (kept.ends_with('/'))
        kept.remove_suffix(1);
    return origin() + std::string(kept) + std::string(tail);
}

std::expected<BaseUrl, BaseUrlFault> read_base_url(std::string_view text) {
    if (!unicode::is_valid_utf8(text)) return std::unexpected(BaseUrlFault::NotAUrl);
    const std::string_view trimmed = unicode::trim_white_space(text);
    // This check and the next must come before the parse, which takes "\" as "/" in an http URL
    // and drops tabs and line breaks: a host split by a tab would be joined into another name.
    if (trimmed.find('\\') != std::string_view::npos) return std::unexpected(BaseUrlFault::Backslash);
    if (holds_white_space(trimmed)) return std::unexpected(BaseUrlFault::WhiteSpace);
    auto parts = parse_url_parts(trimmed);
    if (!parts) return std::unexpected(BaseUrlFault::NotAUrl);
    if (parts->user_info) return std::unexpected(BaseUrlFault::UserInfo);
    UrlOrigin& origin = parts->origin;
    if ((origin.scheme != "http" && origin.scheme != "https") || !origin.host)
        return std::unexpected(BaseUrlFault::NotHttp);
    // Judged on the host as serialised, since "%21" and a full-width "！" become "!" there.
    if (origin.host->find_first_of(kHostCharactersRefused) != std::string::npos)
        return std::unexpected(BaseUrlFault::HostCharacters);
    return BaseUrl{std::move(origin.scheme), std::move(*origin.host), origin.port,
                   rebuilt_path(parts->after_authority)};
}

// Written as an exclusion, so a fault added to the enum is refused on entry unless it is named
// here.
bool refused_on_entry(BaseUrlFault fault) {
    return fault != BaseUrlFault::NotAUrl && fault != BaseUrlFault::NotHttp;
}

std::string_view fault_reason(BaseUrlFault fault) {
    switch (fault) {
        case BaseUrlFault::Backslash:
            return "must not contain \"\\\"";
        case BaseUrlFault::WhiteSpace:
            return "must not contain white space or control characters";
        case BaseUrlFault::NotAUrl:
            return "isn't valid";
        case BaseUrlFault::UserInfo:
            return "must not contain a user name or password (an \"@\" before the host)";
        case BaseUrlFault::NotHttp:
            return "must be http or https";
        case BaseUrlFault::HostCharacters:
            // Spells out kHostCharactersRefused by hand; the two have to change together.
            return "must not have any of { } ! \" $ & ' ( ) * + , ; = ` in its host name";
    }
    return "isn't valid";
}

}  // namespace qv::url
