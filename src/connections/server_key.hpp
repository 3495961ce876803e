// connections/server_key.hpp — which server a base URL points at, the rule that decides whether what a
// connection holds for one server (a sign-in token, a password) may stay with it after its URL changes,
// and the refusal of base URLs where a connection's URL is entered. Both go by the one reading every
// request goes by (core/url/base_url.hpp).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/url/base_url.hpp"

namespace qv::connections {

namespace text {
// "The URL isn't valid.", "The URL must not contain \"\\\".", ...
std::string url_refused(url::BaseUrlFault fault);
}  // namespace text

// The server key of a base URL: "<scheme>://<host>[:<port>]" of its reading (surrounding Unicode white
// space trimmed, the host as the URL standard serialises it, a default port dropped). None when the text
// is no base URL any request would go to.
std::optional<std::string> normalize_base_url(std::string_view base_url);

// The refusal of a base URL where a connection's URL is entered (the page's forms, the assistant's tools,
// the import): none when it may be stored.
std::optional<std::string> base_url_refusal(std::string_view base_url);

}  // namespace qv::connections
