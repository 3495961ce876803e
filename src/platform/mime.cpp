/*
 * Takes the text after the last dot in a path's final segment and looks it up in a small table,
 * ignoring ASCII case; a miss gives the generic binary type. The views returned point at string
 * literals, so they stay valid after the path is gone.
 */
#include "platform/mime.hpp"

#include <array>
#include <utility>

namespace qv::platform {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"ico", "image/x-icon"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
}};

// Only `text` is folded, so `lower` must already be in lower case, as the table's keys are.
bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A dot at position 0 starts a hidden name, not an extension: "a/.css" gets the generic type,
    // while "a/x.min.JS" yields "JS" and text/javascript.
    if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
    const auto ext = name.substr(dot + 1);
    for (const auto& [known, type] : kTypes)
        if (equals_lower(ext, known)) return type;
    return "application/octet-stream";
}

}  // namespace qv::platform
