// core/http/reason_phrase.hpp — the reason phrase of every standard HTTP status code, in one table.
#pragma once
#include <cstdint>
#include <string_view>

namespace qv::http {

// The phrase the IANA status code registry gives the code ("Found", "Content Too Large"); empty for a
// code the registry does not assign. Codes the registry keeps as "(Unused)" have none, except 418, which
// it reserves because "I'm a teapot" is deployed under it. The returned text is a literal (0-terminated).
std::string_view reason_phrase(std::uint16_t status);

}  // namespace qv::http
