// core/unicode/byte_classes.hpp — which classes of bytes a text holds, one bit each: a quick test that
// rules most texts out of a substring search without looking. A text can only hold `needle` when it
// holds every class `needle` holds. ASCII letters of either case share a class, so the test holds the
// same for a text and its ASCII-case-folded form.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace qv::unicode {

namespace detail {

// Each ASCII letter its own class, the digits in three, the separators usual in names in one, anything
// past ASCII in one, and the rest in one.
inline constexpr auto kByteClass = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        if (b >= 'a' && b <= 'z')
            classes[b] = static_cast<std::uint8_t>(b - 'a');
        else if (b >= 'A' && b <= 'Z')
            classes[b] = static_cast<std::uint8_t>(b - 'A');
        else if (b >= '0' && b <= '9')
            classes[b] = static_cast<std::uint8_t>(26 + (b - '0') % 3);
        else if (b == '.' || b == '-' || b == '_' || b == ' ')
            classes[b] = 29;
        else if (b >= 0x80)
            classes[b] = 30;
        else
            classes[b] = 31;
    }
    return classes;
}();

}  // namespace detail

inline std::uint32_t byte_classes(std::string_view text) {
    std::uint32_t classes = 0;
    for (const char c : text)
        classes |= std::uint32_t{1} << detail::kByteClass[static_cast<unsigned char>(c)];
    return classes;
}

// Whether a text of classes `text` may hold a text of classes `needle`.
inline bool may_hold(std::uint32_t text, std::uint32_t needle) {
    return (needle & ~text) == 0;
}

}  // namespace qv::unicode
