/*
 * Turns the shared reading of a base URL into an origin for comparing servers, or into a refusal
 * sentence.
 */
#include "connections/server_key.hpp"

namespace qv::connections {

std::string text::url_refused(url::BaseUrlFault fault) {
    return "The URL " + std::string(url::fault_reason(fault)) + ".";
}

std::optional<std::string> normalize_base_url(std::string_view base_url) {
    auto base = url::read_base_url(base_url);
    if (!base) return std::nullopt;
    return base->origin();
}

// None doesn't prove the URL readable: a fault that refused_on_entry passes over gives none too.
std::optional<std::string> base_url_refusal(std::string_view base_url) {
    auto base = url::read_base_url(base_url);
    if (base || !url::refused_on_entry(base.error())) return std::nullopt;
    return text::url_refused(base.error());
}

}  // namespace qv::connections
