#include "connections/server_key.hpp"

#include <algorithm>

#include "core/unicode/text.hpp"
#include "core/url/url.hpp"

namespace qv::connections {

std::optional<std::string> normalize_base_url(std::string_view base_url) {
    auto origin = url::parse_absolute_url(unicode::trim_white_space(base_url));
    if (!origin || !origin->host) return std::nullopt;
    // The parser keeps the letter case of hosts of other schemes; the key does not.
    std::string key = origin->scheme + "://" + *origin->host;
    std::ranges::transform(key, key.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (origin->port) key += ":" + std::to_string(*origin->port);
    return key;
}

}  // namespace qv::connections
