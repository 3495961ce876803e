#include "connections/oic_target.hpp"

#include <string_view>

#include "core/unicode/text.hpp"
#include "core/url/base_url.hpp"

namespace qv::connections {

namespace {

bool is_design_label(std::string_view label) {
    return unicode::equals_ignoring_ascii_case(label, "design");
}

// The text rule of single sign-on connections; the URL is not parsed.
OicTarget sso_target(std::string_view cleaned) {
    const OicTarget unchanged{std::string(cleaned), std::nullopt};
    std::string_view scheme = "https";
    std::string_view rest = cleaned;
    if (auto sep = cleaned.find("://"); sep != std::string_view::npos) {
        scheme = cleaned.substr(0, sep);
        rest = cleaned.substr(sep + 3);
    }
    const std::string_view host = rest.substr(0, rest.find('/'));  // a port stays part of it
    const auto dot = host.find('.');
    if (dot == std::string_view::npos || dot == 0) return unchanged;
    const std::string_view label = host.substr(0, dot);
    const std::string_view remainder = host.substr(dot + 1);
    if (is_design_label(label)) return unchanged;  // already the design host
    if (remainder.find('.') == std::string_view::npos) return unchanged;
    return {std::string(scheme) + "://design." + std::string(remainder), std::string(label)};
}

}  // namespace

OicTarget derive_oic_target(const Connection& connection) {
    std::string_view cleaned = unicode::trim_white_space(connection.base_url);
    while (!cleaned.empty() && cleaned.back() == '/')
        cleaned.remove_suffix(1);
    if (connection.auth_type == value::kSso) return sso_target(cleaned);

    auto base = url::read_base_url(cleaned);
    if (!base) return {std::string(cleaned), std::nullopt};
    return {base->origin(), std::nullopt};
}

}  // namespace qv::connections
