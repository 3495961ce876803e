// core/log/log.hpp — diagnostics: one "[area] " line on standard error per call. Never pass a secret.
#pragma once
#include <fmt/core.h>

#include <string_view>

namespace qv::log {

// Writes "[<area>] <text>\n" in one write, so lines from several threads never interleave.
void line(std::string_view area, std::string_view text);

// The same with the text formatted by fmt, e.g. line("store", "kept {} of {}", kept, total); the
// format is checked against the arguments when it compiles. Without arguments a text is never a format.
void vline(std::string_view area, fmt::string_view format, fmt::format_args args);
template <class First, class... Rest>
void line(std::string_view area, fmt::format_string<First, Rest...> format, First&& first, Rest&&... rest) {
    vline(area, format, fmt::make_format_args(first, rest...));
}

}  // namespace qv::log
