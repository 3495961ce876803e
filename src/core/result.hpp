// core/result.hpp — the result type every module boundary uses: a value or one English error text.
#pragma once
#include <expected>
#include <string>

namespace qv {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

}  // namespace qv
