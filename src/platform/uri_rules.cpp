/*
 * Judges URLs by plain text tests, with no decoding or normalising. For the embedded page,
 * asset_path_of checks the origin and yields the stored file's path, and is_page_url is true
 * exactly when that succeeds, so the two cannot disagree. For outside links only the scheme is
 * read, lowered and compared with a fixed list.
 */
#include "platform/uri_rules.hpp"

#include <array>

namespace qv::platform::uri {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The scheme in lower case, or empty when the text does not start with one (RFC 3986 §3.1).
std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = lower(url[i]);
        const bool alpha = c >= 'a' && c <= 'z';
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // A digit, plus, minus or dot counts only after the first character, so "1a:x" gives
        // empty, which matches no allowed scheme.
        if (!alpha && !(i > 0 && other)) return {};
        scheme += c;
    }
    return scheme;
}

}  // namespace

std::string page_url(std::string_view page) {
    std::string url(kPageOrigin);
    url += '/';
    url += page;
    return url;
}

bool is_page_url(std::string_view url) {
    return asset_path_of(url).has_value();
}

std::optional<std::string> asset_path_of(std::string_view url) {
    if (!url.starts_with(kPageOrigin)) return std::nullopt;
    auto rest = url.substr(kPageOrigin.size());
    // The host must end here: "app://main.evil/" or "app://main:80/" are other places.
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest == "/") return std::string("/index.html");
    return std::string(rest);
}

bool is_openable_url(std::string_view url) {
    static constexpr std::array<std::string_view, 4> kAllowed{"http", "https", "mailto", "tel"};
    const auto scheme = scheme_of(url);
    for (const auto allowed : kAllowed)
        if (scheme == allowed) return true;
    return false;
}

}  // namespace qv::platform::uri
