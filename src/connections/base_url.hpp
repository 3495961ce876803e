// connections/base_url.hpp — what the connection code needs of a URL, parsed by the WHATWG URL rules:
// the scheme, the host as the standard serialises it, and a port that is not the scheme's default.
// Paths, queries and fragments are never looked at.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::connections {

struct UrlOrigin {
    std::string scheme;                 // lower case
    std::optional<std::string> host;    // none for a URL without one (or with an empty one)
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
};

// Parses `text` as an absolute URL (no base). None when the URL standard refuses it.
std::optional<UrlOrigin> parse_absolute_url(std::string_view text);

// The server key of a base URL: "<scheme>://<host>[:<port>]" after trimming Unicode white space, with
// the host's ASCII letters in lower case. None when the text does not parse or has no host.
std::optional<std::string> normalize_base_url(std::string_view base_url);

}  // namespace qv::connections
