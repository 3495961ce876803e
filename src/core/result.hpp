// core/result.hpp — the result type every module boundary uses: a value or one English error text.
#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace qv {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}
// A fixed text (a `text::k…` constant or a literal) without spelling out the copy.
inline std::unexpected<std::string> fail(std::string_view text) {
    return std::unexpected(std::string(text));
}
inline std::unexpected<std::string> fail(const char* text) {
    return std::unexpected(std::string(text));
}

}  // namespace qv
