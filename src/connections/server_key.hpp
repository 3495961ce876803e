// connections/server_key.hpp — which server a base URL points at, the rule that decides whether what a
// connection holds for one server (a sign-in token, a password) may stay with it after its URL changes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qv::connections {

// The server key of a base URL: "<scheme>://<host>[:<port>]" after trimming Unicode white space, with the
// host's ASCII letters in lower case and a default port dropped. None when the text does not parse or has
// no host.
std::optional<std::string> normalize_base_url(std::string_view base_url);

}  // namespace qv::connections
