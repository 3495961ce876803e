#include "connections/oic_target.hpp"

#include <string_view>

#include "core/unicode/text.hpp"
#include "core/url/base_url.hpp"

namespace qv::connections {

namespace {

constexpr std::string_view kDesignLabel = "design";

// The host's first label as the text spells it, when it is `label` but for ASCII letter case (the reading
// lower-cases it); otherwise `label` itself, since a spelling the reading changed in another way ("%2E",
// a full-width letter or dot) is not the instance's name.
std::string instance_as_written(std::string_view written, std::string_view label) {
    const auto sep = written.find("://");
    if (sep == std::string_view::npos) return std::string(label);
    std::string_view host = written.substr(sep + 3);
    host = host.substr(0, host.find_first_of("./:?#"));
    return unicode::equals_ignoring_ascii_case(host, label) ? std::string(host) : std::string(label);
}

OicTarget sso_target(const url::BaseUrl& base, std::string_view written) {
    const OicTarget unchanged{base.under(""), std::nullopt};
    const std::string_view host = base.host;
    const auto dot = host.find('.');
    if (dot == std::string_view::npos || dot == 0) return unchanged;
    const std::string_view label = host.substr(0, dot);
    const std::string_view remainder = host.substr(dot + 1);
    if (label == kDesignLabel) return unchanged;  // already the design host
    if (remainder.find('.') == std::string_view::npos) return unchanged;
    const url::BaseUrl design{base.scheme, std::string(kDesignLabel) + "." + std::string(remainder), base.port, "/"};
    return {design.origin(), instance_as_written(written, label)};
}

}  // namespace

OicTarget derive_oic_target(const Connection& connection) {
    std::string_view cleaned = unicode::trim_white_space(connection.base_url);
    while (!cleaned.empty() && cleaned.back() == '/')
        cleaned.remove_suffix(1);
    auto base = url::read_base_url(cleaned);
    if (!base) return {std::string(cleaned), std::nullopt};
    if (connection.auth_type == value::kSso) return sso_target(*base, cleaned);
    return {base->origin(), std::nullopt};
}

}  // namespace qv::connections
