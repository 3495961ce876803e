// sso/url_parts.hpp — what the sign-in takes from URLs: hosts and origins through the one WHATWG parser,
// the start URLs built from a base URL, and the form in which a URL may appear in a diagnostic line.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/url/url.hpp"

namespace qv::sso {

// `text` without its trailing "/" characters.
std::string_view without_trailing_slashes(std::string_view text);

// The URL's host as the parser gives it; empty for a URL without one or one that does not parse.
std::string host_of(std::string_view url);

// Whether the URL parses and has exactly `origin`'s scheme, host and port.
bool has_origin(std::string_view url, const url::UrlOrigin& origin);

// The URL as a "[sso] " line may show it: scheme, host, port and path; never user info, query or
// fragment, which carry sign-in codes and state.
std::string url_for_log(std::string_view url);

}  // namespace qv::sso
