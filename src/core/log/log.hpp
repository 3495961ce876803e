// core/log/log.hpp — diagnostics: one "[area] " line on standard error per call. Never pass a secret.
#pragma once
#include <string_view>

namespace qv::log {

// Writes "[<area>] <text>\n" in one write, so lines from several threads never interleave.
void line(std::string_view area, std::string_view text);

}  // namespace qv::log
