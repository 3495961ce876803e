#include "mcp/http_types.hpp"

#include <algorithm>

namespace qv::mcp {

McpAnswer empty_answer(unsigned status) {
    return McpAnswer{status, {}, {}, {}};
}

McpAnswer json_answer(unsigned status, std::string json) {
    return McpAnswer{status, {}, "application/json", std::move(json)};
}

McpAnswer text_answer(unsigned status, std::string reason) {
    return McpAnswer{status, {}, "text/plain; charset=utf-8", std::move(reason)};
}

std::optional<std::string_view> first_header(const Headers& headers, std::string_view name) {
    auto found = headers.find(boost::beast::string_view(name.data(), name.size()));
    if (found == headers.end()) return std::nullopt;
    return std::string_view(found->value().data(), found->value().size());
}

bool is_visible_ascii(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b <= 0x7E);
    });
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> readable_header(const Headers& headers, std::string_view name) {
    auto value = first_header(headers, name);
    if (!value || !is_visible_ascii(*value)) return std::nullopt;
    return trim_blanks(*value);
}

}  // namespace qv::mcp
