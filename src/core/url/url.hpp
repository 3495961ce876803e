// core/url/url.hpp — the origin of a URL by the WHATWG URL rules: the scheme, the host as the standard
// serialises it (IDNA through ICU, IPv4 and IPv6 forms) and a port that is not the scheme's default.
// Paths, queries and fragments are not parsed here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::url {

struct UrlOrigin {
    std::string scheme;                 // lower case
    std::optional<std::string> host;    // none for a URL without one (or with an empty one)
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
};

// Parses `text` as an absolute URL (no base). None when the URL standard refuses it.
std::optional<UrlOrigin> parse_absolute_url(std::string_view text);

// The same parse, with what the base-URL reader (core/url/base_url.hpp) looks at besides the origin.
struct UrlParts {
    UrlOrigin origin;
    bool user_info = false;       // the authority held user information (an "@")
    std::string after_authority;  // path, query and fragment as written (tabs and line breaks dropped);
                                  // empty for a URL without an authority
};
std::optional<UrlParts> parse_url_parts(std::string_view text);

// One byte as the URL standard percent-encodes it: "%" and two upper-case hexadecimal digits.
void append_percent_encoded(std::string& out, char byte);

}  // namespace qv::url
