/*
 * Takes hosts, origins and log forms from URLs. Apart from the slash trimmer, each function parses
 * first and turns a refused URL into a plain value, not an error: an empty host, no match or a
 * placeholder.
 */
#include "sso/url_parts.hpp"

namespace qv::sso {

std::string_view without_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

std::string host_of(std::string_view url) {
    auto origin = url::parse_absolute_url(url);
    return origin && origin->host ? *origin->host : std::string();
}

bool has_origin(std::string_view url, const url::UrlOrigin& origin) {
    auto parsed = url::parse_absolute_url(url);
    // Host and port may be absent, and an absent one matches only another absent one.
    return parsed && parsed->scheme == origin.scheme && parsed->host == origin.host && parsed->port == origin.port;
}

std::string url_for_log(std::string_view url) {
    auto origin = url::parse_absolute_url(url);
    if (!origin) return "(not a URL)";
    // The path as written: after the authority (when there is one), up to the query or fragment.
    std::string_view rest = url.substr(url.find(':') + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // Drops `user@host:8443` from `user@host:8443/a?code=1`. The min covers a URL that ends
        // with its authority, where the search gives npos.
        rest.remove_prefix(std::min(rest.find_first_of("/?#\\"), rest.size()));
    }
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    std::string shown = origin->scheme + ":";
    if (origin->host) {
        shown += "//" + *origin->host;
        if (origin->port) shown += ":" + std::to_string(*origin->port);
    }
    shown += path;
    return shown;
}

}  // namespace qv::sso
